// Following PJL in a job stream and the replies a session owes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnsim/pjl_reply.h"
#include "tarnsim/pjl_stream.h"
#include "tarnsim/session.h"

namespace tarnsim {
namespace {

using namespace std::string_literals;

// Checks PJL handling from a single line up to a whole session. The line and stream tests turn
// events into text through Recorder and compare lists of strings, and the reply test compares
// exact bytes. The session tests feed requests to a Session on a Printer of their own and compare
// what Receive and Poll return. MonitorHeader and MonitorTrailer supply the requests around a job.
const std::string kUelText(kUel);

// What the monitor puts in front of a job on a USB port.
std::string MonitorHeader(const std::string& name) {
  // The USTATUS requests must come before JOB, or the session would not report the start of the
  // job.
  return kUelText + "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n" +
         "@PJL INFO STATUS\r\n@PJL JOB NAME=\"" + name + "\"\r\n";
}

std::string MonitorTrailer(const std::string& name) {
  // The EOJ brings the job's end reply; the UEL after it adds none.
  return "@PJL EOJ NAME=\"" + name + "\"\r\n" + kUelText;
}

// Records what the stream reports, one text per event.
struct Recorder : PjlListener {
  // Language data adds no event, so the list holds UELs and commands alone.
  std::vector<std::string> events;
  void OnUel() override { events.push_back("UEL"); }
  void OnPjlCommand(const PjlCommand& c) override {
    std::string e = c.name;
    for (const PjlOption& o : c.options) {
      e += " " + o.name;
      // Quotes are put back from the quoted flag, so an unclosed value shows a closing quote here.
      // "NAME=" has a value, though an empty one, and keeps its equals sign.
      if (o.hasValue) e += "=" + (o.quoted ? "\"" + o.value + "\"" : o.value);
    }
    events.push_back(e);
  }
};

TEST(PjlLine, CommandsAndOptions) {
  struct Case {
    const char* line;
    const char* expected;  // as the recorder writes it; "" for no command
  };
  // Command and option names come out in upper case while values keep their own, as "job=on"
  // shows. Spaces around the equals sign and a trailing carriage return are dropped, and the
  // prefix must be a whole word, so "@PJLX" gives no command.
  const Case cases[] = {
      {"@PJL USTATUS DEVICE=ON", "USTATUS DEVICE=ON"},
      {"@PJL USTATUS DEVICE = VERBOSE\r", "USTATUS DEVICE=VERBOSE"},
      {"  @PJL ustatus job=on", "USTATUS JOB=on"},
      {"@pjl INFO STATUS", ""},  // the prefix is upper case
      {"@PJL INFO STATUS", "INFO STATUS"},
      {"@PJL JOB NAME=\"My job = 1\" START=2", "JOB NAME=\"My job = 1\" START=2"},
      {"@PJL EOJ NAME=\"unclosed", "EOJ NAME=\"unclosed\""},
      {"@PJL EOJ NAME=", "EOJ NAME="},
      {"@PJL SET JOBATTR=\"@JCID=0312\"", "SET JOBATTR=\"@JCID=0312\""},
      {"@PJL ENTER LANGUAGE=PCLXL", "ENTER LANGUAGE=PCLXL"},
      {"@PJL", ""},
      {"@PJLX INFO STATUS", ""},
      {"PJL INFO STATUS", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Recorder r;
    const auto command = ParsePjlLine(c.line);
    if (command) r.OnPjlCommand(*command);
    EXPECT_EQ(c.expected, r.events.empty() ? "" : r.events[0]) << c.line;
  }
}

TEST(PjlStream, FindsCommandsUelsAndSkipsLanguageData) {
  // The language data holds an escape character followed by a UEL that breaks off after "%-123".
  // Neither may end the language, so the INFO STATUS behind them must not show up as a command.
  const std::string job = MonitorHeader("J1") + kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n" +
                          ") HP-PCL XL;2;1\n\x1b\x1b%-123@PJL INFO STATUS\r\n" + kUelText +
                          MonitorTrailer("J1");
  const std::vector<std::string> expected = {
      "UEL", "USTATUS DEVICE=ON", "USTATUS JOB=ON", "USTATUS PAGE=ON", "INFO STATUS",
      "JOB NAME=\"J1\"", "UEL", "ENTER LANGUAGE=PCLXL", "UEL", "EOJ NAME=\"J1\"", "UEL"};
  // Whole, and in every split into two pieces: the same events.
  for (std::size_t cut = 0; cut <= job.size(); ++cut) {
    Recorder r;
    PjlStream s(r);
    s.Feed(std::string_view(job).substr(0, cut));
    s.Feed(std::string_view(job).substr(cut));
    ASSERT_EQ(expected, r.events) << "cut at " << cut;
  }
}

TEST(PjlStream, ALineThatIsNotPjlStartsTheLanguage) {
  Recorder r;
  PjlStream s(r);
  // The "%!PS-Adobe" line switches to language data, and the PJL-looking line after it belongs to
  // that data.
  s.Feed("@PJL JOB NAME=\"a\"\r\n%!PS-Adobe\n@PJL INFO STATUS\r\n");
  EXPECT_TRUE(s.InLanguage());
  // The UEL is found in the middle of a line, right after the "x", and PJL is read again from
  // there.
  s.Feed("x" + kUelText + "@PJL EOJ\r\n");
  EXPECT_FALSE(s.InLanguage());
  EXPECT_EQ((std::vector<std::string>{"JOB NAME=\"a\"", "UEL", "EOJ"}), r.events);
}

TEST(PjlStream, AnOverLongLineIsDroppedWhole) {
  Recorder r;
  PjlStream s(r);
  // The tail of the long line has an INFO in it: neither the cut-off start nor the rest may be
  // reported, and the line after it must be read as usual.
  s.Feed("@PJL COMMENT " + std::string(kMaxPjlLine * 3, 'x') + " INFO\r\n@PJL INFO STATUS\r\n");
  EXPECT_EQ((std::vector<std::string>{"INFO STATUS"}), r.events);
}

TEST(PjlReply, Formats) {
  struct Case {
    std::string reply;
    std::string expected;
  };
  // The text ends in a check mark of three UTF-8 bytes, which must pass unchanged, unlike the
  // control characters in the last case.
  DeviceStatus offline{10002, "OFFLINE \xE2\x9C\x93", false};
  const Case cases[] = {
      {InfoStatusReply(DeviceStatus{}),
       "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f"},
      {UstatusDeviceReply(offline),
       "@PJL USTATUS DEVICE\r\nCODE=10002\r\nDISPLAY=\"OFFLINE \xE2\x9C\x93\"\r\nONLINE=FALSE\r\n\f"},
      {UstatusJobStartReply("031234"), "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"031234\"\r\n\f"},
      {UstatusJobEndReply("031234", 3),
       "@PJL USTATUS JOB\r\nEND\r\nNAME=\"031234\"\r\nPAGES=3\r\n\f"},
      // A control character in a value cannot end the reply or its line.
      {UstatusJobStartReply("a\fb\nc"), "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"a?b?c\"\r\n\f"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.reply);
}

TEST(Session, JobStartAndEndRepliesCarryTheJobName) {
  Printer printer;
  Session session(printer);
  const std::string name = "030A0B0C0D0EBB3D0000ABCD";
  const std::string header = MonitorHeader(name);
  // Replies come in the order of the requests: INFO STATUS stands before JOB in the header, and
  // the USTATUS lines are not answered.
  EXPECT_EQ(InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(name), session.Receive(header));
  EXPECT_EQ("", session.Receive(kUelText + "@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;1\n\x01\x02"s +
                                kUelText));
  // The short PCL XL data completes no page, so there were no page replies and the count is 0.
  EXPECT_EQ(UstatusJobEndReply(name, 0), session.Receive(MonitorTrailer(name)));
  // The name outlives the job, since EOJ does not clear it.
  EXPECT_EQ(name, session.jobName());
}

TEST(Session, UstatusSettingsDecideWhatIsSentUnasked) {
  Printer printer;
  Session session(printer);
  // Nothing asked: no job replies, and INFO STATUS is answered anyway.
  EXPECT_EQ("", session.Receive("@PJL JOB NAME=\"x\"\r\n@PJL EOJ NAME=\"x\"\r\n"));
  // The unknown category FOO adds nothing to the answer.
  EXPECT_EQ(InfoStatusReply(DeviceStatus{}), session.Receive("@PJL INFO STATUS\r\n@PJL INFO FOO\r\n"));

  // One line may set several options. An unknown level leaves the setting as it was, here off.
  session.Receive("@PJL USTATUS DEVICE=VERBOSE JOB=ON\r\n@PJL USTATUS PAGE=BOGUS\r\n");
  EXPECT_EQ(UstatusLevel::kVerbose, session.ustatus().device);
  EXPECT_EQ(UstatusLevel::kOn, session.ustatus().job);
  EXPECT_EQ(UstatusLevel::kOff, session.ustatus().page);
  // A JOB without NAME is reported with an empty name. It stays open until the EOJ at the end of
  // the test.
  EXPECT_EQ(UstatusJobStartReply(""), session.Receive("@PJL JOB\r\n"));

  const DeviceStatus jam{40000, "PAPER JAM", true};
  printer.SetStatus(jam);
  // Poll brings the change without a request from the client.
  EXPECT_EQ(UstatusDeviceReply(jam), session.Poll());
  EXPECT_EQ("", session.Poll());  // once per change
  printer.SetStatus(jam);
  EXPECT_EQ("", session.Poll());  // the same status is no change

  // The UELs do not end a job begun by JOB; USTATUSOFF is what silences the later status change
  // and EOJ.
  session.Receive(kUelText + "@PJL USTATUSOFF\r\n" + kUelText);
  EXPECT_EQ(UstatusLevel::kOff, session.ustatus().device);
  EXPECT_EQ(UstatusLevel::kOff, session.ustatus().job);
  printer.SetStatus(DeviceStatus{});
  EXPECT_EQ("", session.Poll());
  EXPECT_EQ("", session.Receive("@PJL EOJ NAME=\"x\"\r\n"));
}

TEST(Session, DeviceStatusIsReportedOnlyForChangesAfterItWasAskedFor) {
  Printer printer;
  printer.SetStatus(DeviceStatus{10002, "OFFLINE", false});
  Session session(printer);
  // This change falls after the session began but before the client asked. Turning the setting on
  // moves the mark of seen changes forward; otherwise the same Receive would report WARMING UP.
  printer.SetStatus(DeviceStatus{10003, "WARMING UP", true});
  EXPECT_EQ("", session.Receive("@PJL USTATUS DEVICE=ON\r\n"));
  const DeviceStatus ready{};
  printer.SetStatus(ready);
  // Receive ends in Poll, so even empty input delivers a waiting change.
  EXPECT_EQ(UstatusDeviceReply(ready), session.Receive(""));
}

}  // namespace
}  // namespace tarnsim
