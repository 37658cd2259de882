// Job header goldens for the shipped sample model, worked out from its
// command records (testdata/models/vtq820d.mdl) in file order: the fixed
// lines, then each record whose conditions hold, the marker's attribute
// group in its place. The sample uses the quoted job-attribute set (feature
// word 0 0x0045001E: N-up and host address attributes, double-byte job
// names).
#include <cstring>
#include <functional>

#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winspool.h"

using namespace pjltest;

namespace {

const std::string kUel = "\x1b%-12345X";
// UEL, job mode, code set, date and time at 2026-12-14 09:30:05.
const std::string kHead = kUel +
                          "@PJL JOB MODE=PRINTER\n"
                          "@PJL SET STRINGCODESET=UTF8\n"
                          "@PJL COMMENT DATE=12/14/2026\n"
                          "@PJL COMMENT TIME=09:30:05\n";

class HeaderTest : public PjlTest {
 protected:
  void SetUp() override {
    PjlTest::SetUp();
    model_ = Model::Shipped();
    ASSERT_TRUE(model_->ok()) << model_->errors;
  }
  void TearDown() override {
    model_.reset();
    PjlTest::TearDown();
  }
  // Settings every golden starts from: A4, simplex, 600 dpi (print quality
  // and Y resolution packed in setting 14).
  static void Basic(Job& j) {
    j.Set(410, 3, 9);
    j.Set(16, 2, 1);
    j.Set(14, 5, 0x02580258);
  }
  std::unique_ptr<Model> model_;
};

struct GoldenCase {
  const char* name;
  const char16_t* document;
  std::function<void(Job&)> settings;
  std::string expected;
};

TEST_F(HeaderTest, GoldenHeadersForTheSampleModel) {
  const GoldenCase cases[] = {
      {"copies and collation in colour", u"Report",
       [](Job& j) {
         Basic(j);
         j.Set(335, 3, 1);  // job name from the document name
         j.Set(12, 2, 3);
         j.Set(18, 2, 1);
         j.Set(0x010E, 3, 2);
       },
       kHead + "@PJL COMMENT DNAME=Report\n"
               "@PJL JOB NAME=\"Report\"\n"
               "@PJL SET JOBATTR=\"@LUNA=alice\"\n"
               "@PJL SET COPIES=1\n"  // the sample's driver writes the 3 collated copies
               "@PJL SET COLLATE=ON\n"
               "@PJL SET PAPER=A4\n"
               "@PJL SET FEEDDIRECTION=LEF\n"
               "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"
               "@PJL SET DUPLEX=OFF\n"
               "@PJL SET RENDERMODE=COLOR\n"
               "@PJL SET RESOLUTION=600\n"},
      {"uncollated letter, short edge first from tray 2, long-edge duplex, 2-up, greyscale, 1200 dpi, user hidden",
       nullptr,
       [](Job& j) {
         j.Set(410, 3, 1);
         j.Set(14, 5, 0x04B004B0);
         j.Set(12, 2, 2);
         j.Set(18, 2, 0);
         j.Set(404, 3, 1);  // tray 1 feeds with orientation source 407 = 4
         j.Set(407, 3, 4);
         j.Set(412, 3, 2);
         j.Set(13, 2, 1);   // "Tray 2" of the sample
         j.Set(16, 2, 2);
         j.Set(295, 3, 2);
         j.Set(0x010E, 3, 1);
         j.Set(1333, 1, 1);  // user and host attributes hidden (5203 is 0)
       },
       kHead + "@PJL SET COPIES=2\n"
               "@PJL SET COLLATE=OFF\n"
               "@PJL SET PAPER=INCH85_11\n"
               "@PJL SET FEEDDIRECTION=SEF\n"
               "@PJL SET MEDIASOURCE=TRAY2\n"
               "@PJL SET JOBATTR=\"@NUPL=1\"\n"
               "@PJL SET DUPLEX=ON\n"
               "@PJL SET BINDING=LONGEDGE\n"
               "@PJL SET RENDERMODE=GRAYSCALE\n"
               "@PJL SET RESOLUTION=1200\n"},
      {"long job name cut to 24 bytes, owner attribute, bypass tray, short-edge duplex",
       u"Quarterly financial report.pdf",
       [](Job& j) {
         Basic(j);
         j.Set(335, 3, 1);
         j.Set(12, 2, 1);
         j.Set(18, 2, 1);
         j.Set(5203, 1, 1);
         j.Set(410, 3, 13);
         j.Set(13, 2, 4);   // "Tray 1 (bypass)"
         j.Set(16, 2, 3);
       },
       kHead + "@PJL COMMENT DNAME=Quarterly financial report.pdf\n"
               "@PJL JOB NAME=\"Quarterly financial repo\"\n"
               "@PJL SET JOBATTR=\"@LUNA=alice\"\n"
               "@PJL SET COPIES=1\n"
               "@PJL SET COLLATE=ON\n"
               "@PJL SET PAPER=B5\n"
               "@PJL SET FEEDDIRECTION=LEF\n"
               "@PJL SET MEDIASOURCE=TRAY1\n"
               "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"
               // owner kind 1 (N-up and host address attributes), sheet 0, tray 0
               "@PJL SET JOBATTR=\"@JOWN=1:0:0:user@TARNHOST\"\n"
               "@PJL SET DUPLEX=ON\n"
               "@PJL SET BINDING=SHORTEDGE\n"
               "@PJL SET RESOLUTION=600\n"},
      {"delayed print for tomorrow 08:00, job name from its own setting, automatic tray", u"   ",
       [](Job& j) {
         Basic(j);
         j.SetText(1831, u"Payroll");
         j.Set(334, 3, 4);
         j.Set(451, 8, 8);
         j.Set(452, 8, 0);
         j.Set(13, 2, 7);
         j.Set(1333, 1, 1);
       },
       kHead + "@PJL JOB NAME=\"Payroll\"\n"
               "@PJL SET COPIES=0\n"
               "@PJL SET COLLATE=OFF\n"
               "@PJL SET PAPER=A4\n"
               "@PJL SET FEEDDIRECTION=LEF\n"
               "@PJL SET MEDIASOURCE=AUTO\n"
               "@PJL SET JOBATTR=\"@TIME=2026:12:15:08:00\"\n"
               "@PJL SET DUPLEX=OFF\n"
               "@PJL SET RESOLUTION=600\n"},
      {"reduced header: only the job mode, the job name and the marker", u"Report",
       [](Job& j) {
         Basic(j);
         j.Set(336, 3, 1);
         j.Set(335, 3, 1);
         j.Set(12, 2, 3);
         j.Set(0x010E, 3, 1);
       },
       kHead + "@PJL COMMENT DNAME=Report\n"
               "@PJL JOB NAME=\"Report\"\n"
               "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"},
      {"settings the sample has no record for write nothing", nullptr,
       [](Job& j) {
         Basic(j);
         j.Set(13, 2, 3);          // no tray of that value
         j.Set(0x010E, 3, 3);      // no colour mode 3
         j.Set(14, 5, 600);        // an unpacked resolution matches no record
         j.Set(1333, 1, 1);
       },
       kHead + "@PJL SET COPIES=0\n"
               "@PJL SET COLLATE=OFF\n"
               "@PJL SET PAPER=A4\n"
               "@PJL SET FEEDDIRECTION=LEF\n"
               "@PJL SET DUPLEX=OFF\n"},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    c.settings(job);
    PjlJobContext ctx = job.Context(c.document);
    int rc = 0;
    const std::string header = Build(model_->get(), &ctx, &rc);
    EXPECT_EQ(rc, static_cast<int>(c.expected.size()));
    EXPECT_EQ(header, c.expected);
  }
}

// Each paper source of the sample (setting 13, dmDefaultSource) has its own
// media-source line; exactly one is written.
TEST_F(HeaderTest, EverySourceOfTheSampleNamesItsTray) {
  const std::pair<int, const char*> sources[] = {{7, "AUTO"}, {4, "TRAY1"}, {1, "TRAY2"}, {2, "TRAY3"}};
  for (auto [value, tray] : sources) {
    SCOPED_TRACE(tray);
    Job job;
    Basic(job);
    job.Set(13, 2, static_cast<std::uint64_t>(value));
    PjlJobContext ctx = job.Context();
    const std::string header = Build(model_->get(), &ctx);
    const std::string line = std::string("@PJL SET MEDIASOURCE=") + tray + "\n";
    const std::size_t at = header.find(line);
    ASSERT_NE(at, std::string::npos) << header;
    EXPECT_EQ(header.find("MEDIASOURCE"), at + 9);  // no line before it
    EXPECT_EQ(header.find("MEDIASOURCE", at + line.size()), std::string::npos);
  }
}

TEST_F(HeaderTest, CustomPaperComesFromTheSpoolerFormInMillimetres) {
  tarn_SetSpoolerCallerAdmin(1);
  ASSERT_TRUE(tarn_InstallPrinterDriver(u"Venspar TQ820 d", u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3",
                                        u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll", nullptr));
  ASSERT_TRUE(tarn_AddPrinter(u"Office", u"Venspar TQ820 d", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, &defaults));
  // 210.049 mm x 296.951 mm: 2100 and 2970 tenths, 210 and 297 millimetres
  FORM_INFO_1W form{};
  form.pName = const_cast<LPWSTR>(u"Custom1");
  form.Size = {210049, 296951};
  form.ImageableArea = {0, 0, 210049, 296951};
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<BYTE*>(&form)));

  struct Case {
    std::uint16_t select, orientation;
    int rc;
    const char* paper;
  } cases[] = {
      {4, 2, 0, "UNFIXED:210:297"},    // orientation from setting 412: 2 puts the width first
      {4, 1, 0, "UNFIXED:297:210"},
      {264, 2, 0, "UNFIXED:210:297"},  // orientation from setting 413
      {5, 2, 0, nullptr},              // no orientation source: the quoted set leaves the line out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select * 10 + c.orientation);
    Job job;
    Basic(job);
    job.Set(410, 3, 262);  // custom slot 0
    job.Set(409, 3, c.select);
    job.Set(c.select == 264 ? 413 : 412, 3, c.orientation);
    job.Set(1333, 1, 1);
    PjlJobContext ctx = job.Context();
    ctx.printer = printer;
    const std::string paperLine = c.paper ? std::string("@PJL SET PAPER=") + c.paper + "\n" : std::string();
    const std::string expected = kHead + "@PJL SET COPIES=0\n@PJL SET COLLATE=OFF\n" + paperLine +
                                 "@PJL SET FEEDDIRECTION=LEF\n@PJL SET DUPLEX=OFF\n@PJL SET RESOLUTION=600\n";
    EXPECT_EQ(Build(model_->get(), &ctx), expected);
  }
  // In the plain command set a custom paper that cannot be resolved fails the header.
  Model plain(SampleVariant({{26, "0x0001001E"}}), scratch_ + "/plain");
  ASSERT_TRUE(plain.ok()) << plain.errors;
  for (bool withPrinter : {true, false}) {
    Job job;
    Basic(job);
    job.Set(410, 3, 262);
    job.Set(409, 3, withPrinter ? 5 : 4);
    PjlJobContext ctx = job.Context();
    ctx.printer = withPrinter ? printer : nullptr;
    int rc = 0;
    Build(plain.get(), &ctx, &rc);
    EXPECT_EQ(rc, kPjlErrNotFound);
  }
  ClosePrinter(printer);
  tarn_SetSpoolerCallerAdmin(-1);
}

TEST_F(HeaderTest, DelayedPrintDayRule) {
  struct Case {
    int day, hour, minute, second;
    int wantHour, wantMinute;
    const char* stamp;
  } cases[] = {
      {14, 9, 30, 5, 8, 0, "2026:12:15:08:00"},   // past: tomorrow
      {14, 7, 0, 0, 8, 0, "2026:12:14:08:00"},    // later today
      {14, 8, 0, 30, 8, 0, "2026:12:14:08:00"},   // the current minute prints today
      {14, 0, 0, 0, 23, 59, "2026:12:14:23:59"},
      {31, 0, 1, 0, 0, 0, "2027:01:01:00:00"},    // month and year roll over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    SetClock(2026, 12, c.day, c.hour, c.minute, c.second);
    Job job;
    Basic(job);
    job.Set(334, 3, 4);
    job.Set(451, 8, static_cast<std::uint64_t>(c.wantHour));
    job.Set(452, 8, static_cast<std::uint64_t>(c.wantMinute));
    PjlJobContext ctx = job.Context();
    const std::string header = Build(model_->get(), &ctx);
    EXPECT_NE(header.find(std::string("@PJL SET JOBATTR=\"@TIME=") + c.stamp + "\"\n"), std::string::npos) << header;
  }
}

TEST_F(HeaderTest, UserNameFilter) {
  struct Case {
    const char16_t* logon;
    std::string written;
  } cases[] = {
      {u"alice", "alice"},
      {u"  bob", "bob"},
      {u"Jos\u00e9", "UnknownUser"},            // 0xE9 at the end is no whole double-byte character
      {u"mal\"lory\r\n@PJL", "UnknownUser"},   // control characters reject the name
      // 0xE9 0xE9 reads as a lead byte with a trail byte in 0x40-0xFC: kept
      // whole, and written as UTF-8 of its two ANSI characters
      {u"\u00e9\u00e9", "\xc3\xa9\xc3\xa9"},
      {u"\u00e9\u00ff", "UnknownUser"},  // trail byte 0xFF is outside 0x40-0xFC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    tarnplat::SetUserName(c.logon);
    Job job;
    Basic(job);
    PjlJobContext ctx = job.Context();
    const std::string header = Build(model_->get(), &ctx);
    EXPECT_NE(header.find("@PJL SET JOBATTR=\"@LUNA=" + c.written + "\"\n"), std::string::npos) << header;
  }
  // a long name keeps 255 bytes
  tarnplat::SetUserName(std::u16string(300, u'a'));
  Job job;
  Basic(job);
  PjlJobContext ctx = job.Context();
  const std::string header = Build(model_->get(), &ctx);
  EXPECT_NE(header.find("@LUNA=" + std::string(255, 'a') + "\"\n"), std::string::npos);
}

TEST_F(HeaderTest, JobNameWithoutDoubleByteSupportIsLimitedTo12Bytes) {
  Model plain(SampleVariant({{26, "0x0045001C"}}), scratch_ + "/nodbcs");
  ASSERT_TRUE(plain.ok()) << plain.errors;
  for (auto [name, written] : {std::pair<const char16_t*, const char*>{u"Twelve chars", "Twelve chars"},
                               {u"Thirteen char", nullptr}}) {
    Job job;
    Basic(job);
    job.Set(335, 3, 1);
    PjlJobContext ctx = job.Context(name);
    const std::string header = Build(plain.get(), &ctx);
    if (written)
      EXPECT_NE(header.find(std::string("@PJL JOB NAME=\"") + written + "\"\n"), std::string::npos) << header;
    else
      EXPECT_EQ(header.find("@PJL JOB NAME="), std::string::npos) << header;
  }
}

TEST_F(HeaderTest, AnsiModeOnWindows95WritesNoJobModeAndAnsiBytes) {
  tarnplat::OsVersionSetting os;
  os.major = 4;
  os.minor = 0;
  os.platform_id = VER_PLATFORM_WIN32_WINDOWS;
  tarnplat::SetOsVersion(os);
  tarncore::testing::ResetProcessCaches();
  Job job;
  Basic(job);
  job.Set(1333, 1, 1);
  // 0xC9 lies in 0xA1-0xDF, so the name qualifies (0xE9 would not)
  PjlJobContext ctx = job.Context(u"Caf\u00c9");
  const std::string header = Build(model_->get(), &ctx);
  EXPECT_EQ(header, kUel +
                        "@PJL COMMENT DATE=12/14/2026\n"
                        "@PJL COMMENT TIME=09:30:05\n"
                        "@PJL COMMENT DNAME=Caf\xc9\n"
                        "@PJL JOB MODE=PRINTER\n"  // not taken out before: written in its place
                        "@PJL SET COPIES=0\n"
                        "@PJL SET COLLATE=OFF\n"
                        "@PJL SET PAPER=A4\n"
                        "@PJL SET FEEDDIRECTION=LEF\n"
                        "@PJL SET DUPLEX=OFF\n"
                        "@PJL SET RESOLUTION=600\n");
  EXPECT_EQ(pjl_GetEncodingMode(), 0);
  // once UTF-8 was chosen it stays
  tarnplat::ResetLocaleAndOsSettings();
  tarncore::testing::ResetProcessCaches();
  const std::string utf8 = Build(model_->get(), &ctx);
  EXPECT_NE(utf8.find("@PJL COMMENT DNAME=Caf\xc3\x89\n"), std::string::npos);
  EXPECT_EQ(pjl_GetEncodingMode(), 1);
}

TEST_F(HeaderTest, HostileTextsKeepTheHeaderWellFormed) {
  tarnplat::SetUserName(u"mal\"lory\r\n@PJL SET X=1");
  Job job;
  Basic(job);
  job.Set(335, 3, 0);
  job.SetText(1831, u"a\"b\r\n@PJL X\x1b");
  PjlJobContext ctx = job.Context(u"Evil\r\n@PJL SET DUPLEX=ON\x1b%-12345X\"q");
  ctx.monitorFlag = 1;
  std::strcpy(ctx.monitorJobId, "CL\"01\n.J\x1b" "2");
  int rc = 0;
  const std::string header = Build(model_->get(), &ctx, &rc);
  ASSERT_GT(rc, 0);
  // exactly one ESC, the UEL at the start
  EXPECT_EQ(header.rfind('\x1b'), 0u);
  EXPECT_EQ(header.find('\r'), std::string::npos);
  // every line is a PJL line with balanced quotes: a printer may leave PJL
  // mode at any other line, an empty one too
  std::size_t start = kUel.size();
  int lines = 0;
  while (start < header.size()) {
    const std::size_t end = header.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = header.substr(start, end - start);
    EXPECT_EQ(line.rfind("@PJL ", 0), 0u) << "line " << lines << ": \"" << line << "\"";
    EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
    for (char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
    start = end + 1;
    ++lines;
  }
  // The name's controls are written as spaces, its quote as an apostrophe.
  EXPECT_NE(header.find("@PJL COMMENT DNAME=Evil  @PJL SET DUPLEX=ON %-12345X'q\n"), std::string::npos) << header;
  EXPECT_NE(header.find("@PJL JOB NAME=\"a'b  @PJL X \"\n"), std::string::npos) << header;
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"@LUNA=UnknownUser\"\n"), std::string::npos);
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"@JCID=CL'01 .J 2\"\n"), std::string::npos) << header;
  // The name's text stays inside its comment: no line of its own sets anything.
  EXPECT_EQ(header.find("\n@PJL SET DUPLEX=ON"), std::string::npos);
  EXPECT_NE(header.find("@PJL SET DUPLEX=OFF\n"), std::string::npos);  // the sample's own line
  EXPECT_GT(lines, 10);
}

TEST_F(HeaderTest, TheJobNoteGoesWithTheJobAsOneQuotedAttribute) {
  // The note is the user's own text: quotes and line breaks must neither
  // end the quoted value nor start a PJL line of their own; letters beyond
  // ASCII go out as UTF-8, the code set the header names.
  const struct {
    const char* name;
    std::uint16_t on;
    std::u16string note;
    const char* line;  // the note's line, or nullptr when none is written
  } cases[] = {
      {"switched on", 1, u"Ring Bob at reception", "@PJL SET JOBATTR=\"@NOTE=Ring Bob at reception\"\n"},
      {"switched off", 0, u"Ring Bob at reception", nullptr},
      {"empty", 1, u"", nullptr},
      {"quotes, breaks and an escape", 1, u"say \"hi\"\r\n@PJL SET DUPLEX=ON\x1b%-12345X",
       "@PJL SET JOBATTR=\"@NOTE=say 'hi'  @PJL SET DUPLEX=ON %-12345X\"\n"},
      {"beyond ASCII", 1, u"Zürich \u03a9 \u5317\u4eac",
       "@PJL SET JOBATTR=\"@NOTE=Z\xc3\xbcrich \xce\xa9 \xe5\x8c\x97\xe4\xba\xac\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    Basic(job);
    job.Set(5146, 3, c.on);
    job.SetText(5147, c.note);
    PjlJobContext ctx = job.Context(u"Report");
    int rc = 0;
    const std::string header = Build(model_->get(), &ctx, &rc);
    ASSERT_GT(rc, 0);
    EXPECT_EQ(header.rfind('\x1b'), 0u);  // the only ESC is the UEL's
    if (c.line == nullptr) {
      EXPECT_EQ(header.find("@NOTE"), std::string::npos) << header;
      continue;
    }
    // The last record of the sample: its line ends the header.
    const std::string line = c.line;
    ASSERT_GE(header.size(), line.size());
    EXPECT_EQ(header.substr(header.size() - line.size()), line) << header;
    EXPECT_EQ(header.find("\n@PJL SET DUPLEX=ON"), std::string::npos);  // no line of its own
  }
}

// A stored job carries the PIN the printer checks before it lets the job
// out (a secure job's at the panel, a mailbox's for its box), scrambled:
// the header never holds the PIN as typed, and unscrambled it gives the PIN
// back. A job of another type, or one without a PIN, carries none.
TEST_F(HeaderTest, StoredJobsCarryTheirPinScrambled) {
  const struct {
    const char* name;
    std::uint16_t jobType;
    std::u16string pin, boxPin;
    const char* attribute;  // the PIN's attribute, or nullptr when none is written
    std::u16string sent;    // the PIN it carries
  } cases[] = {
      {"secure print", 1, u"1234", u"", "@USPW=", u"1234"},
      {"mailbox", 3, u"", u"9876", "@MBPW=", u"9876"},
      {"secure print, the box PIN left over", 1, u"0042", u"9876", "@USPW=", u"0042"},
      {"mailbox, the job PIN left over", 3, u"1234", u"0000", "@MBPW=", u"0000"},
      {"secure print without a PIN", 1, u"", u"", nullptr, u""},
      {"mailbox without a PIN", 3, u"", u"", nullptr, u""},
      {"hold", 2, u"1234", u"9876", nullptr, u""},
      {"normal print", 0, u"1234", u"9876", nullptr, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    Basic(job);
    job.Set(334, 3, c.jobType);
    job.SetText(5129, u"bob");
    job.SetText(435, u"7");
    job.SetText(5130, c.pin);
    job.SetText(436, c.boxPin);
    PjlJobContext ctx = job.Context(u"Report");
    int rc = 0;
    const std::string header = Build(model_->get(), &ctx, &rc);
    ASSERT_GT(rc, 0);
    for (const char* pin : {"1234", "9876", "0042"})  // after the UEL, whose own digits hold "1234"
      EXPECT_EQ(header.find(pin, kUel.size()), std::string::npos) << header;
    const char* other = c.attribute && std::string(c.attribute) == "@USPW=" ? "@MBPW=" : "@USPW=";
    EXPECT_EQ(header.find(other), std::string::npos) << header;
    if (c.attribute == nullptr) {
      EXPECT_EQ(header.find("@USPW="), std::string::npos) << header;
      EXPECT_EQ(header.find("@MBPW="), std::string::npos) << header;
      continue;
    }
    const std::string open = std::string("@PJL SET JOBATTR=\"") + c.attribute;
    const std::size_t at = header.find(open);
    ASSERT_NE(at, std::string::npos) << header;
    const std::size_t end = header.find("\"\n", at + open.size());
    ASSERT_NE(end, std::string::npos) << header;
    const std::u16string coded = tarn_FromUtf8(header.substr(at + open.size(), end - at - open.size()));
    WCHAR* plain = nullptr;
    ASSERT_TRUE(utl_CodeStoredString(tarncore::kCodeShow, coded.c_str(), &plain));
    EXPECT_EQ(std::u16string(plain), c.sent);
    GlobalFree(plain);
  }
}

TEST_F(HeaderTest, TextSettingsAreCleanedEvenAfterTheDocumentNameIsBounded) {
  // A document name far longer than any header line is bounded, not copied whole.
  const std::u16string longName(5000, u'x');
  Job job;
  Basic(job);
  PjlJobContext ctx = job.Context(longName.c_str());
  const std::string header = Build(model_->get(), &ctx);
  EXPECT_NE(header.find("@PJL COMMENT DNAME=" + std::string(255, 'x') + "\n"), std::string::npos);
}

// A document name with control characters keeps its line, the controls
// written as spaces; one of nothing but controls has none.
TEST_F(HeaderTest, ADocumentNameWithControlsKeepsItsLine) {
  const struct {
    const char16_t* name;
    const char* line;  // null: no DNAME line
  } cases[] = {
      {u"Report\tQ3", "@PJL COMMENT DNAME=Report Q3\n"},
      {u"Draft\x1b" u"copy", "@PJL COMMENT DNAME=Draft copy\n"},
      {u"Two\r\nlines", "@PJL COMMENT DNAME=Two  lines\n"},
      {u"\t\x1b\r\n", nullptr},
  };
  for (const auto& c : cases) {
    Job job;
    Basic(job);
    PjlJobContext ctx = job.Context(c.name);
    const std::string header = Build(model_->get(), &ctx);
    if (c.line == nullptr) {
      EXPECT_EQ(std::string::npos, header.find("DNAME")) << header;
    } else {
      EXPECT_NE(std::string::npos, header.find(c.line)) << header;
    }
  }
}

TEST_F(HeaderTest, AFullBufferFailsWithoutWritingPastIt) {
  Job job;
  Basic(job);
  PjlJobContext ctx = job.Context(u"Report");
  const std::string whole = Build(model_->get(), &ctx);
  ASSERT_FALSE(whole.empty());
  for (std::size_t capacity : {std::size_t{1}, std::size_t{9}, std::size_t{10}, whole.size() / 2, whole.size()}) {
    SCOPED_TRACE(capacity);
    std::vector<char> buffer(capacity + 16, '#');
    const int rc = pjl_BuildJobHeader(model_->get(), &ctx, buffer.data(), capacity);
    EXPECT_EQ(rc, kPjlErrNoRoom);
    for (std::size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
  }
  std::vector<char> exact(whole.size() + 1);
  EXPECT_EQ(pjl_BuildJobHeader(model_->get(), &ctx, exact.data(), exact.size()), static_cast<int>(whole.size()));
  EXPECT_EQ(pjl_BuildJobHeader(model_->get(), &ctx, nullptr, 100), kPjlErrNoOutput);
}

TEST_F(HeaderTest, ErrorsEndTheBuild) {
  // Value errors end the build in the plain command set; the quoted set
  // leaves such a record out instead.
  const std::map<int, std::string> plainSet = {{26, "0x0001001E"}};
  // The shipped sample's records, with the records of a case appended.
  struct Case {
    const char* name;
    std::string extra;
    std::function<void(Job&)> settings;
    int rc;
    std::map<int, std::string> sections;
  } cases[] = {
      {"unknown paper code", "", [](Job& j) { j.Set(410, 3, 77); }, kPjlErrNotFound, plainSet},
      // UEL, job mode, code set, date and time 115; user 31; copies 18;
      // collate 21; the paper left out; feed 27; the marker's host address
      // 36 (no N-up attribute, no line); duplex, colour and resolution are
      // 0: nothing
      {"unknown paper code, quoted set", "", [](Job& j) { j.Set(410, 3, 77); },
       115 + 31 + 18 + 21 + 27 + 36, {}},
      {"condition type differs from the setting",
       "record pjl\n  when 18 eq u16 1 join end\n  command \"@PJL X=\"\n  fixed \"1\"\nend\n",
       [](Job& j) { j.Set(410, 3, 9); }, kPjlErrTypeMismatch, {}},
      {"unknown connector", "record pjl\n  when 18 eq i16 0 join 9\n  command \"@PJL X=\"\n  fixed \"1\"\nend\n",
       [](Job& j) { j.Set(410, 3, 9); }, kPjlErrConnector, {}},
      {"job name mode", "", [](Job& j) { j.Set(410, 3, 9); j.Set(335, 3, 2); }, kPjlErrJobNameMode, plainSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(SampleVariant(c.sections, c.extra), scratch_ + "/err" + std::to_string(&c - cases));
    ASSERT_TRUE(m.ok()) << m.errors;
    Job job;
    c.settings(job);
    PjlJobContext ctx = job.Context();
    int rc = 0;
    Build(m.get(), &ctx, &rc);
    EXPECT_EQ(rc, c.rc);
  }
  // A model without a job-mode record cannot give a UTF-8 header.
  Model noMode(SampleWith("record pjl\n  setting 14\n  command \"@PJL SET RESOLUTION=\"\nend\n"), scratch_ + "/nomode");
  ASSERT_TRUE(noMode.ok()) << noMode.errors;
  Job job;
  PjlJobContext ctx = job.Context();
  int rc = 0;
  Build(noMode.get(), &ctx, &rc);
  EXPECT_EQ(rc, kPjlErrNotFound);
}

TEST_F(HeaderTest, SizesAndTrailer) {
  // 600 + 10603 + 20 (quoted set) + 37 (N-up) + 67 (host address) + 66
  EXPECT_EQ(pjl_HeaderBufferSize(model_->get()), 11393);
  EXPECT_EQ(pjl_TrailerSize(model_->get()), 23);
  char out[32];
  ASSERT_EQ(pjl_BuildTrailer(model_->get(), out, sizeof out), 18);
  EXPECT_EQ(std::string(out, 18), kUel + "@PJL EOJ\n");
  EXPECT_EQ(pjl_EojLineSize(model_->get()), 14);
  ASSERT_EQ(pjl_BuildEojLine(model_->get(), out, sizeof out), 9);
  EXPECT_EQ(std::string(out), "@PJL EOJ\n");
  EXPECT_EQ(pjl_BuildTrailer(model_->get(), out, 18), kPjlErrNoRoom);  // no room for the NUL

  Model plain(SampleVariant({{26, "0x0001001E"}, {23, "1"}}), scratch_ + "/plain");
  ASSERT_TRUE(plain.ok()) << plain.errors;
  EXPECT_EQ(pjl_TrailerSize(plain.get()), 20);
  ASSERT_EQ(pjl_BuildTrailer(plain.get(), out, sizeof out), 15);
  EXPECT_EQ(std::string(out, 15), kUel + "@EOJO\n");
  // fax model (kind 2): 600 + 10603 + 18 + 48 + 47 + 3 * 12 + 21
  EXPECT_EQ(pjl_HeaderBufferSize(plain.get()), 600 + 10603 + 18 + 48 + 47 + 36 + 21);
  EXPECT_EQ(pjl_UelSize(), 14);
  EXPECT_EQ(pjl_BuildUel(out, sizeof out), 9);
  char le = 0;
  EXPECT_EQ(pjl_GetLineEnd(&le), 1);
  EXPECT_EQ(le, '\n');
  EXPECT_EQ(pjl_GetLineEnd(nullptr), kPjlErrNoOutput);

  Model noSize(SampleVariant({{2, "0"}}), scratch_ + "/nosize");
  ASSERT_TRUE(noSize.ok()) << noSize.errors;
  EXPECT_EQ(pjl_HeaderBufferSize(noSize.get()), kPjlErrModelSize);
}

}  // namespace

namespace {

const char* const kValueRecords = R"(
record pjl
  command "@PJL JOB MODE="
  fixed   "PRINTER"
end
record pjl
  setting 435
  command "@PJL SET MAILBOX="
end
record pjl
  setting 1834
  command "@PJL SET PAGES="
end
record pjl
  setting 329
  command "@PJL COMMENT NOTE="
end
record pjl
  setting 1800
  command "@PJL SET FAXTIME="
end
record pjl
  setting 1865
  command "@PJL SET FAXCODE="
end
record pjl
  setting 12
  command "@PJL SET COPIES="
end
)";

TEST_F(HeaderTest, ValueWritersOfThePlainCommandSetOnAFaxModel) {
  Model fax(SampleWith(kValueRecords, {{26, "0x0001001E"}, {23, "1"}}), scratch_ + "/values");
  ASSERT_TRUE(fax.ok()) << fax.errors;
  Job job;
  job.SetText(435, u"0012");  // the field holds 4 characters
  for (auto [id, v] : {std::pair<int, int>{1834, 5}, {1835, 0}, {1836, 300}, {1837, 5}, {1838, 1}, {1839, 9999}})
    job.Set(static_cast<std::uint16_t>(id), 3, static_cast<std::uint64_t>(v));
  job.SetText(329, u"Note\"1");
  job.Set(1800, 3, 1);
  job.Set(1801, 3, 9);
  job.Set(1802, 3, 5);
  job.SetText(1865, u"secret");
  job.Set(12, 2, 3);
  WCHAR* coded = nullptr;
  ASSERT_TRUE(utl_CodeStoredString(1, u"secret", &coded));
  std::string codedText;
  for (const WCHAR* p = coded; *p; ++p) codedText.push_back(static_cast<char>(*p));
  GlobalFree(coded);
  PjlJobContext ctx = job.Context();
  EXPECT_EQ(Build(fax.get(), &ctx), kHead +
                                        "@PJL SET MAILBOX=12\n"
                                        "@PJL SET PAGES=5:300\n"  // distinct, 2..9998, ascending
                                        "@PJL COMMENT NOTE=Note'1\n"
                                        "@PJL SET FAXTIME=09:05\n"
                                        "@PJL SET FAXCODE=" + codedText + "\n"
                                        "@PJL SET COPIES=3\n");
  EXPECT_EQ(codedText.find("secret"), std::string::npos);
  // the note is used once: the setting is emptied
  const WCHAR* note = nullptr;
  ASSERT_EQ(pjl_GetSetting(329, &ctx, 6, &note), 1);
  char16_t first = 1;
  std::memcpy(&first, note, 2);  // texts inside a DEVMODE may be unaligned
  EXPECT_EQ(first, 0);
  // all zeros give an empty mailbox value; no page numbers write nothing
  job.SetText(435, u"000");
  for (int id = 1834; id <= 1839; ++id) job.Set(static_cast<std::uint16_t>(id), 3, 0);
  job.Set(1800, 3, 0);
  const std::string second = Build(fax.get(), &ctx);
  // 1800 is 0: the fax writer has nothing, the generic writer gives the value
  EXPECT_NE(second.find("@PJL SET MAILBOX=\n@PJL SET FAXTIME=0\n@PJL SET FAXCODE="), std::string::npos) << second;
  EXPECT_EQ(second.find("PAGES"), std::string::npos);
}

// The header's copy count and the driver's own collation are one decision:
// whatever the feature word, the printer's firmware level and the printer's
// collation options, the header says 1 exactly when the driver writes the copies.
TEST_F(HeaderTest, CopiesFollowTheDriversCollation) {
  for (const char* word : {"0x0045001E", "0x0047001E", "0x0044001E", "0x0046001E"}) {
    Model m(SampleVariant({{26, word}}), scratch_ + "/copies" + word);
    ASSERT_TRUE(m.ok()) << m.errors;
    ModelFeatureBits features{};
    utl_GetModelFeatureBits(&m.get()->primary, &features);
    ASSERT_NE(features.words[0], 0u);
    for (int collate : {0, 1})
      for (std::uint64_t firmware : {0x01010903u, 0x01000000u})
        for (std::uint64_t printerCollates : {0u, 1u}) {
          SCOPED_TRACE(std::string(word) + " collate " + std::to_string(collate) + " firmware " +
                       std::to_string(firmware) + " printer collates " + std::to_string(printerCollates));
          Job job;
          Basic(job);
          job.Set(12, 2, 3);
          job.Set(18, 2, static_cast<std::uint64_t>(collate));
          job.Set(8205, 5, firmware);
          job.Set(1344, 1, printerCollates);
          job.Set(4123, 1, printerCollates);
          PjlJobContext ctx = job.Context();
          const bool driver = pjl_DriverCollatesCopies(&features, ctx.settings, ctx.printerData);
          const std::string header = Build(m.get(), &ctx);
          EXPECT_NE(header.find(driver ? "@PJL SET COPIES=1\n" : "@PJL SET COPIES=3\n"), std::string::npos)
              << header;
          // Word 0 mask 0x10000 lets the driver collate; 0x20000 and the firmware no longer matter.
          const bool wordCollates = std::string(word) == "0x0045001E" || std::string(word) == "0x0047001E";
          EXPECT_EQ(driver, wordCollates && collate == 1 && printerCollates == 0);
        }
  }
}

TEST_F(HeaderTest, CopiesAreOneWhenThePrinterCollates) {
  // word 0 with bits 0x10000 and 0x20000: the printer makes the copies
  Model m(SampleVariant({{26, "0x0047001E"}}), scratch_ + "/copies");
  ASSERT_TRUE(m.ok()) << m.errors;
  for (auto [collate, line] : {std::pair<int, const char*>{1, "@PJL SET COPIES=1\n"}, {0, "@PJL SET COPIES=3\n"}}) {
    Job job;
    Basic(job);
    job.Set(12, 2, 3);
    job.Set(18, 2, static_cast<std::uint64_t>(collate));
    job.Set(8205, 5, 0x01010903);  // the printer's firmware level that copies by itself
    PjlJobContext ctx = job.Context();
    const std::string header = Build(m.get(), &ctx);
    EXPECT_NE(header.find(line), std::string::npos) << header;
  }
}

}  // namespace
