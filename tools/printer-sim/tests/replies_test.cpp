// The replies a session owes beyond status and job echoes: pages counted from
// PCL XL, page counts set by the test, cancelled jobs, INFO categories,
// INQUIRE, DINQUIRE, ECHO, keep-alives, the reply knobs and the job table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnsim/pjl_reply.h"
#include "tarnsim/pjl_stream.h"
#include "tarnsim/printer.h"
#include "tarnsim/pxl_pages.h"
#include "tarnsim/session.h"
#include "pxl_job.h"

namespace tarnsim {
namespace {

using namespace std::string_literals;
using test::PxlPage;
using test::PxlStart;
using test::PxlStream;

const std::string kRepliesUelText(kUel);
// A bare @PJL with no line feed, so the UEL after it has to end the line. Were the line left open,
// the next request would be read as part of it. The size is 9 + 4 + 9 = 22 bytes.
const std::string kKeepAlive = kRepliesUelText + "@PJL" + kRepliesUelText;

// Both USTATUS lines come before JOB, so the start of the job and its pages are reported to the
// session. The name goes between the quotes as it is, so it must not hold a quote itself. The
// stream is left in PJL, ready for an ENTER LANGUAGE line or for Trailer.
std::string Header(const std::string& name) {
  return kRepliesUelText + "@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n@PJL JOB NAME=\"" + name + "\"\r\n";
}

// Opens with a UEL because language data runs until one; without it the EOJ line would be taken as
// more data. After a Header with no data the same UEL does no harm, so both kinds of job can use
// this.
std::string Trailer(const std::string& name) {
  return kRepliesUelText + "@PJL EOJ NAME=\"" + name + "\"\r\n" + kRepliesUelText;
}

std::string PxlJob(const std::string& name, unsigned pages) {
  return Header(name) + "@PJL ENTER LANGUAGE=PCLXL\r\n" + PxlStream(pages) + Trailer(name);
}

// Each page holds 28 bytes of 0x44, of which one is the operator, so a plain byte search would
// find 84 in this stream where 3 is right. The counter must therefore carry its place within a
// token from one Feed to the next.
TEST(PxlPageCounter, CountsEndPageOperatorsOnlyInEverySplit) {
  for (bool big : {false, true}) {
    const std::string stream = PxlStream(3, big);
    // The cut runs from 0 up to and including the size, so an empty first piece and an empty
    // second piece are tried as well.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      PxlPageCounter counter;
      const unsigned first = counter.Feed(std::string_view(stream).substr(0, cut));
      const unsigned second = counter.Feed(std::string_view(stream).substr(cut));
      // Feed returns the pages ended within its own piece, while pages() gives the running total;
      // the two are checked against each other.
      ASSERT_EQ(3u, first + second) << "cut at " << cut << (big ? " big-endian" : "");
      ASSERT_EQ(3u, counter.pages());
    }
  }
}

// The expected texts are spelled out byte by byte here because many session tests below build
// theirs with these same functions. A wrong format would go unnoticed there, as both sides would
// change together.
TEST(PjlReply, FormatsOfTheOtherReplies) {
  struct Case {
    std::string reply;
    std::string expected;
  };
  const Case cases[] = {
      {UstatusPageReply(3), "@PJL USTATUS PAGE\r\n3\r\n\f"},
      {UstatusJobEndReply("MSJOB 12", 2), "@PJL USTATUS JOB\r\nEND\r\nNAME=\"MSJOB 12\"\r\nPAGES=2\r\n\f"},
      {UstatusJobEndReply("j", 1, kJobResultHostCanceled),
       "@PJL USTATUS JOB\r\nEND\r\nNAME=\"j\"\r\nPAGES=1\r\nRESULT=HOST_CANCELED\r\n\f"},
      {UstatusJobCanceledReply("j", 0), "@PJL USTATUS JOB\r\nCANCELED\r\nNAME=\"j\"\r\nPAGES=0\r\n\f"},
      {InfoServiceTagReply("ABC1234"), "@PJL INFO SERVICETAG\r\nABC1234\r\n\f"},
      {InfoPageCountReply(1234), "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f"},
      {InfoLinesReply(kReplyInfoConfig, {"DUPLEX", "OUT TRAYS [2 ENUMERATED]", "\tOUTTRAY1", "\tOUTTRAY2"}),
       "@PJL INFO CONFIG\r\nDUPLEX\r\nOUT TRAYS [2 ENUMERATED]\r\n\tOUTTRAY1\r\n\tOUTTRAY2\r\n\f"},
      {InquireReply(kReplyInquire, "COPIES", "1"), "@PJL INQUIRE COPIES\r\n1\r\n\f"},
      {InquireReply(kReplyDinquire, "LANG", "PORTUGUESE"), "@PJL DINQUIRE LANG\r\nPORTUGUESE\r\n\f"},
      {EchoReply("tarn 42"), "@PJL ECHO tarn 42\r\n\f"},
      {EchoReply("a\fb"), "@PJL ECHO a?b\r\n\f"},  // a form feed cannot end it early
      {UnknownHeaderReply(),
       "@PJL USTATUS TIMED\r\nCODE=40000\r\nDISPLAY=\"TIMED STATUS\"\r\nONLINE=FALSE\r\n\f"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.reply);
}

TEST(Session, AThreePagePclXlJobGivesThreePageRepliesAndEndPagesThree) {
  Printer printer;
  Session session(printer);
  const std::string job = PxlJob("J3", 3);
  // A UEL is nine bytes and a piece is seven, so every UEL in the job arrives split over at least
  // two calls.
  std::string replies;
  // Fed in small pieces, as a connection hands them in.
  for (std::size_t at = 0; at < job.size(); at += 7) replies += session.Receive(job.substr(at, 7));
  EXPECT_EQ(UstatusJobStartReply("J3") + UstatusPageReply(1) + UstatusPageReply(2) + UstatusPageReply(3) +
                UstatusJobEndReply("J3", 3),
            replies);
  EXPECT_EQ(3u, printer.Info().pageCount);
  EXPECT_EQ(InfoPageCountReply(3), session.Receive("@PJL INFO PAGECOUNT\r\n"));
}

// The letter D is 0x44 too, so this data holds six such bytes. What keeps them from counting is
// the language named by ENTER.
TEST(Session, PagesAreCountedOnlyInPclXlData) {
  Printer printer;
  Session session(printer);
  // PostScript data holding the byte of EndPage is no page.
  const std::string replies =
      session.Receive(Header("ps") + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS\nDDDD\x44\x44\n" + Trailer("ps"));
  EXPECT_EQ(UstatusJobStartReply("ps") + UstatusJobEndReply("ps", 0), replies);
}

TEST(Session, APageCountSetByTheTestIsReportedAtTheEndOfTheJob) {
  Printer printer;
  // The set number replaces the counted one: the stream below has five pages, yet two are reported
  // and two are added to the printer's total.
  printer.UpdateInfo([](PrinterInfo& i) { i.jobPages = 2; });
  Session session(printer);
  // The data ends with a UEL but no EOJ, so the job is still open. No page reply may come yet,
  // although five EndPage operators have gone by; the replies all come with the EOJ.
  EXPECT_EQ(UstatusJobStartReply("J"), session.Receive(Header("J") + "@PJL ENTER LANGUAGE=PCLXL\r\n" +
                                                       PxlStream(5) + kRepliesUelText));
  EXPECT_EQ(UstatusPageReply(1) + UstatusPageReply(2) + UstatusJobEndReply("J", 2),
            session.Receive("@PJL EOJ NAME=\"J\"\r\n"));
  EXPECT_EQ(2u, printer.Info().pageCount);
}

TEST(Session, AResetBeforeTheUelEndsTheJobHostCanceled) {
  Printer printer;
  Session session(printer);
  session.Receive(Header("ps") + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe\nshowpage\n");
  // The 0x04 arrives while the PostScript data is still running and stands directly before the
  // UEL. The job still gets its report at the EOJ, in the END form with a RESULT line and not in
  // the CANCELED form.
  const std::string replies = session.Receive("\x04"s + kRepliesUelText + "@PJL EOJ NAME=\"ps\"\r\n" + kRepliesUelText);
  EXPECT_EQ(UstatusJobEndReply("ps", 0, kJobResultHostCanceled), replies);
  ASSERT_EQ(1u, printer.JobRows().size());
  EXPECT_EQ(kJobRowAborted, printer.JobRows()[0].state);

  // The next job ends normally again.
  session.Receive(Header("next"));
  EXPECT_EQ(UstatusJobEndReply("next", 0), session.Receive(Trailer("next")));
}

TEST(Session, ACancelAtThePrinterIsReportedAtOnceAndSkipsTheRestOfTheJob) {
  Printer printer;
  Session session(printer);
  // The stream stops after one page without EndSession or UEL, so the cancel below falls in the
  // middle of the job's data.
  EXPECT_EQ(UstatusJobStartReply("C") + UstatusPageReply(1),
            session.Receive(Header("C") + "@PJL ENTER LANGUAGE=PCLXL\r\n" + PxlStart() + PxlPage(false)));
  printer.CancelJobs();
  // The cancel is made on the printer, and the session passes it on when polled, without waiting
  // for more input. The second Poll shows that it is reported once.
  EXPECT_EQ(UstatusJobCanceledReply("C", 1), session.Poll());
  EXPECT_EQ("", session.Poll());
  // Its remaining pages print no more, and its EOJ gets no second report.
  EXPECT_EQ("", session.Receive(PxlPage(false) + PxlPage(false) + Trailer("C")));
  EXPECT_EQ(1u, printer.Info().pageCount);
  ASSERT_EQ(1u, printer.JobRows().size());
  EXPECT_EQ(kJobRowAborted, printer.JobRows()[0].state);
  // A cancel between jobs cancels nothing.
  printer.CancelJobs();
  EXPECT_EQ("", session.Poll());
}

TEST(Session, InfoInquireDinquireAndEchoAreAnswered) {
  Printer printer;
  printer.UpdateInfo([](PrinterInfo& i) {
    i.serviceTag = "SV12345";
    i.displayLanguage = "PORTUGUESE";
    i.pageCount = 77;
    i.configLines = {"INTRAY1TYPE=LARGE", "DUPLEX"};
    // A variable is its name, value, kind and list of choices. INFO VARIABLES prints the length of
    // that list before the kind, so COPIES with choices 1 and 999 gives "[2 RANGE]".
    i.variables = {{"COPIES", "2", "RANGE", {"1", "999"}}, {"DUPLEX", "ON", "ENUMERATED", {"OFF", "ON"}}};
  });
  Session session(printer);
  struct Case {
    std::string request;
    std::string expected;
  };
  // LANG is not among the variables set above: its answer comes from displayLanguage. RESOLUTION
  // is not there either and gets a question mark, so a named variable has a reply even when
  // unknown. ECHO drops the blanks around its text.
  const Case cases[] = {
      {"@PJL INFO SERVICETAG\r\n", "@PJL INFO SERVICETAG\r\nSV12345\r\n\f"},
      {"@PJL INFO PAGECOUNT\r\n", "@PJL INFO PAGECOUNT\r\nPAGECOUNT=77\r\n\f"},
      {"@PJL INFO CONFIG\r\n", "@PJL INFO CONFIG\r\nINTRAY1TYPE=LARGE\r\nDUPLEX\r\n\f"},
      {"@PJL INFO VARIABLES\r\n",
       "@PJL INFO VARIABLES\r\nCOPIES=2 [2 RANGE]\r\n\t1\r\n\t999\r\nDUPLEX=ON [2 ENUMERATED]\r\n\tOFF\r\n\tON\r\n\f"},
      {"@PJL INQUIRE COPIES\r\n", "@PJL INQUIRE COPIES\r\n2\r\n\f"},
      {"@PJL INQUIRE RESOLUTION\r\n", "@PJL INQUIRE RESOLUTION\r\n?\r\n\f"},
      {"@PJL DINQUIRE LANG\r\n", "@PJL DINQUIRE LANG\r\nPORTUGUESE\r\n\f"},
      {"@PJL DINQUIRE DUPLEX\r\n", "@PJL DINQUIRE DUPLEX\r\nON\r\n\f"},
      {"@PJL ECHO  check 17 \r\n", "@PJL ECHO check 17\r\n\f"},
      {"@PJL INQUIRE\r\n@PJL DINQUIRE\r\n", ""},  // nothing named: no reply
  };
  // One session answers all the requests in turn, so a request that left something behind would
  // spoil the reply after it.
  for (const Case& c : cases) EXPECT_EQ(c.expected, session.Receive(c.request)) << c.request;
}

TEST(Session, KeepAlivesAreCountedAndAnswerNothing) {
  Printer printer;
  Session session(printer);
  std::string replies;
  for (int i = 0; i < 3; ++i) replies += session.Receive(kKeepAlive);
  EXPECT_EQ(22u, kKeepAlive.size());
  EXPECT_EQ("", replies);
  EXPECT_EQ(3u, session.keepAlives());
  // A request after them is read as its own line, split anywhere.
  const std::string rest = kKeepAlive + "@PJL INFO STATUS\r\n" + kRepliesUelText;
  for (std::size_t cut = 0; cut <= rest.size(); ++cut) {
    // A new session for each cut starts its keep-alive count at zero, so exactly 1 is right every
    // time. The replies of both pieces are joined because the request may be complete in either
    // one.
    Session s(printer);
    std::string got = s.Receive(rest.substr(0, cut));
    got += s.Receive(rest.substr(cut));
    ASSERT_EQ(InfoStatusReply(DeviceStatus{}), got) << "cut at " << cut;
    ASSERT_EQ(1u, s.keepAlives()) << "cut at " << cut;
  }
}

TEST(Session, ReplyKnobsAddAnUnknownReplyAndDropFormFeeds) {
  Printer printer;
  Session session(printer);
  printer.UpdateInfo([](PrinterInfo& i) { i.knobs.unknownHeader = true; });
  // The unknown reply comes ahead of the real one and does not replace it, so a reader has to skip
  // it to find its answer.
  EXPECT_EQ(UnknownHeaderReply() + InfoServiceTagReply("TQ82001"), session.Receive("@PJL INFO SERVICETAG\r\n"));

  printer.UpdateInfo([](PrinterInfo& i) {
    i.knobs.unknownHeader = false;
    // This is a number of replies, not a switch: with 1, the next reply loses its form feed and
    // the one after it is whole again.
    i.knobs.endless = 1;
  });
  std::string endless = InfoServiceTagReply("TQ82001");
  // Takes off the form feed, the last byte of the reply.
  endless.pop_back();
  EXPECT_EQ(endless, session.Receive("@PJL INFO SERVICETAG\r\n"));
  EXPECT_EQ(InfoServiceTagReply("TQ82001"), session.Receive("@PJL INFO SERVICETAG\r\n"));
}

TEST(Session, JobRowsFollowTheJobs) {
  Printer printer;
  {
    // The session has a scope of its own so that it is destroyed, with a job still open, before
    // the printer is asked for its rows a last time.
    Session session(printer);
    session.Receive(Header("done") + Trailer("done"));
    printer.UpdateInfo([](PrinterInfo& i) { i.holdJobs = true; });
    session.Receive(Header("held") + Trailer("held"));
    session.Receive(Header("open"));
    // With holding on, a job that has had its EOJ stays in the printing state and has its last
    // field true. The third job has not ended, so it is printing but not held.
    EXPECT_EQ((std::vector<JobRow>{{1, "done", kJobRowDone, false},
                                   {2, "held", kJobRowPrinting, true},
                                   {3, "open", kJobRowPrinting, false}}),
              printer.JobRows());
    std::string error;
    // Ending the hold finishes the job that was waiting for it and leaves alone the one still
    // without its EOJ.
    ASSERT_TRUE(printer.Set("HOLDJOBS", "0", &error)) << error;
    EXPECT_EQ(kJobRowDone, printer.JobRows()[1].state);
    EXPECT_EQ(kJobRowPrinting, printer.JobRows()[2].state);
  }
  // The connection of the open job ended before its EOJ.
  EXPECT_EQ(kJobRowAborted, printer.JobRows()[2].state);
}

// A job's row carries the identity the host gave the job: its JCID job
// attribute when it has one, else its JOB NAME; a job without JOB and EOJ
// (as a network job comes, or data with no PJL before it) has its row from
// its language data to the UEL after it, or to the end of its connection.
TEST(Session, JobRowsAreNamedAfterTheJobsIdentity) {
  const std::string attr = "@PJL SET JOBATTR=\"@JCID=0123456789ABCDEF01234567\"\r\n";
  const std::string data = "@PJL ENTER LANGUAGE=PCLXL\r\n" + PxlStream(1);
  struct Case {
    const char* name;
    std::string stream;
    // Passed to ConnectionEnded. It decides the state of a job still open at that point: the same
    // stream without a last UEL is done when true and aborted when false.
    bool connectionComplete;
    std::string rowName;
    int state;
  } cases[] = {
      {"JOB NAME only", Header("named") + data + Trailer("named"), true, "named", kJobRowDone},
      {"attribute after JOB", Header("named") + attr + data + Trailer("named"), true, "0123456789ABCDEF01234567",
       kJobRowDone},
      {"attribute before JOB", kRepliesUelText + attr + "@PJL JOB NAME=\"x\"\r\n" + data + Trailer("x"), true,
       "0123456789ABCDEF01234567", kJobRowDone},
      {"no JOB, UEL at the end", kRepliesUelText + attr + data + kRepliesUelText, true, "0123456789ABCDEF01234567",
       kJobRowDone},
      {"no JOB, closed by the sender", kRepliesUelText + attr + data, true, "0123456789ABCDEF01234567",
       kJobRowDone},
      {"no JOB, connection broken", kRepliesUelText + attr + data, false, "0123456789ABCDEF01234567",
       kJobRowAborted},
      {"no JOB, no attribute", kRepliesUelText + data + kRepliesUelText, true, "", kJobRowDone},
      {"no JOB, reset", kRepliesUelText + attr + data + "\x04" + kRepliesUelText, true, "0123456789ABCDEF01234567",
       kJobRowAborted},
      // Without ENTER the language begins at the first line that is not PJL.
      {"plain text, attribute", kRepliesUelText + attr + "Hello printer\r\nsecond line\r\n" + kRepliesUelText, true,
       "0123456789ABCDEF01234567", kJobRowDone},
      {"plain text, no PJL at all", "Hello printer\r\n", true, "", kJobRowDone},
      {"plain text, connection broken", "Hello printer\r\n", false, "", kJobRowAborted},
      {"PCL XL without PJL", PxlStream(2), true, "", kJobRowDone},
  };
  for (const Case& c : cases) {
    // A new printer for each case, so that the table holds just the row of this stream.
    Printer printer;
    {
      Session session(printer);
      session.Receive(c.stream);
      // Must come before the session is destroyed: destroying it with a job open marks the row
      // aborted, as the test above shows, even where the sender closed in good order.
      session.ConnectionEnded(c.connectionComplete);
    }
    const std::vector<JobRow> rows = printer.JobRows();
    // Stops the test here when the count is wrong, since rows[0] is read next.
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].name, c.rowName) << c.name;
    EXPECT_EQ(rows[0].state, c.state) << c.name;
  }
  // The attribute belongs to one job: the next one is named on its own.
  Printer printer;
  Session session(printer);
  // The first job has the attribute and no JOB, the second a JOB NAME and no attribute. An
  // attribute kept too long would name the second row as well.
  session.Receive(kRepliesUelText + attr + data + kRepliesUelText + Header("second") + data + Trailer("second"));
  const std::vector<JobRow> rows = printer.JobRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "second");
  EXPECT_EQ(rows[1].state, kJobRowDone);
}

TEST(Printer, SetChangesNamedFieldsAndRefusesBadValues) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  // The order matters, as all cases change one printer and the checks at the end read what is
  // left. A refused value must leave the earlier one: FREEUNITS stays -3 after 128, and TONER1
  // stays 0x7741 after 0x10000. JOBPAGES is set to 4, cleared by OFF, and still clear after -1 is
  // refused.
  const Case cases[] = {
      {"CODE", "40000", true},      {"display", "PAPER JAM", true}, {"ONLINE", "FALSE", true},
      {"ONLINE", "MAYBE", false},   {"FREEUNITS", "-3", true},      {"FREEUNITS", "128", false},
      {"UNITSIZE", "0x40", true},   {"STATUSCODE", "142", true},    {"TONER1", "0x7741", true},
      {"TONER1", "0x10000", false}, {"MDL", "Other 1", true},       {"LANG", "FRENCH", true},
      {"JOBPAGES", "4", true},      {"JOBPAGES", "OFF", true},      {"JOBPAGES", "-1", false},
      {"SPLIT", "5", true},         {"SPLITPAUSE", "70000", false}, {"ENDLESS", "2", true},
      {"UNKNOWN", "ON", true},      {"BOGUS", "1", false},          {"CODE", "", false},
  };
  Printer printer;
  for (const Case& c : cases) {
    // Fresh for each case, because the text must be empty exactly when Set succeeds; an old
    // message would fail the next good case.
    std::string error;
    EXPECT_EQ(c.ok, printer.Set(c.name, c.value, &error)) << c.name << "=" << c.value << " " << error;
    EXPECT_EQ(c.ok, error.empty()) << c.name;
  }
  EXPECT_EQ((DeviceStatus{40000, "PAPER JAM", false}), printer.Status());
  const DeviceIdFields id = printer.DeviceId();
  EXPECT_EQ(-3, id.status.bufferFreeUnits);
  EXPECT_EQ(0x40, id.status.bufferUnitSize);
  EXPECT_EQ(142u, id.status.statusCode);
  EXPECT_EQ(0x7741, id.status.toner[0]);
  EXPECT_EQ("Other 1", id.model);
  const PrinterInfo info = printer.Info();
  EXPECT_EQ("FRENCH", info.displayLanguage);
  EXPECT_FALSE(info.jobPages.has_value());
  EXPECT_EQ(5u, info.knobs.splitAt);
  // The table's one SPLITPAUSE, 70000, is refused, so this value does not come from the table.
  EXPECT_EQ(200, info.knobs.splitPauseMs);
  EXPECT_EQ(2u, info.knobs.endless);
  EXPECT_TRUE(info.knobs.unknownHeader);
}

}  // namespace
}  // namespace tarnsim
