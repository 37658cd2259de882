// The PJL reply parser: every reply case parsed whole and split at every
// offset across two reads gives the same status, the repeat rule gives up
// replies that never end, what is kept between reads stays bounded, and the
// reader and the drain go through the port monitor.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include <tarnsim/pjl_reply.h>

#include "status_fixture.h"

using namespace tarnlm;

namespace {

// Drives the back-channel parser with hand-built PJL replies and reads the results from the port's
// status variables. Most tests feed bytes straight to the parser through the fixture's Feed; the
// reader and drain test queues them in g_reads, from where a stub port monitor hands them out.
// Each test starts from Fresh, which gives it an empty status side and two known jobs, 7 and 8,
// whose identities the replies name. What the parser has not finished stays in the status side's
// carry, so the order of the feeds within a test matters.
constexpr const char* kJcid24 = "03ABCDEFGHIJKLMNOPQRSTUV";  // 24 characters
static_assert(std::char_traits<char>::length(kJcid24) == 24);

std::deque<std::string> g_reads;  // what the stub port monitor's ReadPort returns, read by read
DWORD g_readCalls = 0;
BOOL g_startDocOk = TRUE;

// Failing here stands for a read channel that does not open; the last error is set only in that
// case, as a Win32 caller expects.
BOOL WINAPI StubStartDoc(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) {
  if (!g_startDocOk) SetLastError(ERROR_GEN_FAILURE);
  return g_startDocOk;
}
BOOL WINAPI StubEndDoc(HANDLE) { return TRUE; }
BOOL WINAPI StubRead(HANDLE, LPBYTE buffer, DWORD size, LPDWORD read) {
  ++g_readCalls;
  *read = 0;
  // An empty queue is a successful read of 0 bytes, not an error: the port has nothing more to
  // say.
  if (g_reads.empty()) return TRUE;
  std::string& next = g_reads.front();
  // A queued string longer than the caller's buffer is handed out over several calls. With a
  // 1024-byte buffer, 3000 bytes come as 1024, 1024 and 952, and the entry leaves the queue only
  // with its last byte.
  const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(next.size()));
  std::memcpy(buffer, next.data(), n);
  *read = n;
  next.erase(0, n);
  if (next.empty()) g_reads.pop_front();
  return TRUE;
}
BOOL WINAPI StubSetTimeouts(HANDLE, LPCOMMTIMEOUTS, DWORD) { return TRUE; }

class ReplyTest : public tarnlm::testing::MonitorFixture {
 public:
  void SetUp() override {
    MonitorFixture::SetUp();
    // The stub's state is global and outlives a test. The reader test ends with g_startDocOk
    // FALSE, so without this reset a later test in the same process would start with a port that
    // cannot be opened.
    g_reads.clear();
    g_readCalls = 0;
    g_startDocOk = TRUE;
    MONITOR2 pm{};
    pm.cbSize = sizeof(pm);
    pm.pfnOpenPort = tarnlm::testing::StubOpenPort;
    pm.pfnClosePort = tarnlm::testing::StubClosePort;
    pm.pfnStartDocPort = StubStartDoc;
    pm.pfnEndDocPort = StubEndDoc;
    pm.pfnReadPort = StubRead;
    pm.pfnSetPortTimeOuts = StubSetTimeouts;
    ctx_ = OpenPort(u"USB001", pm);
    ASSERT_NE(ctx_, nullptr);
    ctx_->modelMask = tarnlm::testing::kKnownModel;
  }

  // A fresh status side with the jobs a case expects the printer to name.
  void Fresh() {
    // Starting over discards the carry, the variables and the job nodes, so nothing from one split
    // offset can satisfy the checks of the next. A PortStatusSide pointer taken before this call
    // must not be used after it.
    mon_FreeStatusSide(ctx_);
    mon_FreeJobNodes(ctx_);
    ASSERT_TRUE(mon_CreateStatusSide(ctx_));
    mon_AppendJobNode(ctx_, 7);
    mon_StoreJobNodeIds(ctx_, kJcid24, 3);
    mon_AppendJobNode(ctx_, 8);
    mon_StoreJobNodeIds(ctx_, "03ABC", 3);
    mon_Status(ctx_)->valueAsked = true;
  }
  void Feed(const std::string& bytes) { mon_ParseBackChannelBytes(ctx_, bytes.data(), bytes.size(), false); }
  // Reads the DWORD at byte offset `at` of a variable. A missing row, a row without data or one
  // too short gives 0xDEADBEEF, so a check that expects 0, as for an unknown display language,
  // passes only if a 0 was really stored.
  DWORD Var(const char* name, size_t at = 0) {
    StatusVariable* row = mon_FindStatusVar(name, ctx_);
    DWORD d = 0xDEADBEEF;
    if (row && row->data && mon_StatusVarSize(row) >= at + 4) std::memcpy(&d, row->data + at, 4);
    return d;
  }
  // The text follows a 4-byte tag and runs to its terminating null. The placeholder keeps a
  // variable that was never set apart from an empty panel text.
  std::u16string Display() {
    StatusVariable* row = mon_FindStatusVar("PrinterDisplay", ctx_);
    if (!row || !row->data) return u"<none>";
    return std::u16string(reinterpret_cast<const char16_t*>(row->data + 4));
  }

  // Public, like the helpers, because the checks in the case table are lambdas that reach it
  // through a ReplyTest pointer.
  PortContext* ctx_ = nullptr;
};

// The name goes in as given, so the caller decides whether the identity is quoted; both forms have
// cases.
std::string JobStart(const std::string& name) {
  return "@PJL USTATUS JOB\r\nSTART\r\nNAME=" + name + "\r\n\f";
}
// The number is the printer's own page count. For pages 5, 2, 4 the record is expected to hold 7:
// the 5 reached first plus the rise from 2 to 4.
std::string Page(int n) { return "@PJL USTATUS PAGE\r\n" + std::to_string(n) + "\r\n\f"; }

TEST_F(ReplyTest, EveryReplyGivesTheSameStatusWholeOrSplitAtAnyOffset) {
  struct Case {
    const char* what;
    std::string stream;
    std::function<void(ReplyTest*)> check;
  } cases[] = {
      {"job start, quoted 24-character identity", JobStart(std::string("\"") + kJcid24 + "\""),
       [](ReplyTest* t) {
         EXPECT_EQ(7u, t->Var("PrintingJobInfo2", kRecordJobIdAt));
         // The flags are compared whole, so a job that has only started must not carry kVarJobEnd
         // either.
         EXPECT_EQ(kVarPrinterSide | kVarKeep, mon_FindStatusVar("PrintingJobInfo2", t->ctx_)->flags);
         EXPECT_EQ('\0', t->ctx_->jobsHead->jcid[0]);  // a started job's identity is used up
       }},
      {"job start, bare identity", JobStart(kJcid24),
       [](ReplyTest* t) { EXPECT_EQ(7u, t->Var("PrintingJobInfo2", kRecordJobIdAt)); }},
      {"job start, short quoted identity", JobStart("\"03ABC\""),
       [](ReplyTest* t) { EXPECT_EQ(8u, t->Var("PrintingJobInfo2", kRecordJobIdAt)); }},
      {"job start of the spooler's own PJL", JobStart("\"MSJOB 42\""),
       [](ReplyTest* t) { EXPECT_EQ(42u, t->Var("PrintingJobInfo2", kRecordJobIdAt)); }},
      {"job start of a job nobody follows", JobStart("\"03ZZZ\""),
       [](ReplyTest* t) { EXPECT_EQ(nullptr, mon_FindStatusVar("PrintingJobInfo2", t->ctx_)->data); }},
      {"pages 3 then 5", JobStart("\"03ABC\"") + Page(3) + Page(5),
       [](ReplyTest* t) { EXPECT_EQ(5u, t->Var("PrintingJobInfo2", kRecordPagesAt)); }},
      {"job end", JobStart("\"03ABC\"") + Page(2) + "@PJL USTATUS JOB\r\nEND\r\nNAME=\"03ABC\"\r\nPAGES=2\r\n\f",
       [](ReplyTest* t) {
         // The end reply leaves the job's id in the record, so a reader of the variable can still
         // tell which job ended.
         EXPECT_EQ(8u, t->Var("PrintingJobInfo2", kRecordJobIdAt));
         EXPECT_NE(0u, mon_FindStatusVar("PrintingJobInfo2", t->ctx_)->flags & kVarJobEnd);
       }},
      {"page numbering that starts again never takes pages away",
       JobStart("\"03ABC\"") + Page(5) + Page(2) + Page(4),
       [](ReplyTest* t) { EXPECT_EQ(7u, t->Var("PrintingJobInfo2", kRecordPagesAt)); }},
      {"panel icons framing the end of the text show as blanks",
       "@PJL USTATUS DEVICE\r\nDISPLAY=\"" + std::string(23, 'A') + "\xEE\x80\x81" + std::string(7, 'B') +
           "\xEE\x80\x82\"\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(std::u16string(23, u'A') + std::u16string(9, u' '), t->Display()); }},
      {"panel text of five characters",
       "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f",
       [](ReplyTest* t) {
         EXPECT_EQ(u"READY", t->Display());
         // Offset 0 holds the record's tag; Display skips it.
         EXPECT_EQ(kDisplayRecordTag, t->Var("PrinterDisplay"));
       }},
      {"panel text cut to 32",
       "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"" + std::string(40, 'W') + "\"\r\nONLINE=TRUE\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(std::u16string(32, u'W'), t->Display()); }},
      {"panel text in UTF-8 with a check mark", "@PJL INFO STATUS\r\nDISPLAY=\"\xE2\x9C\x93 Ok\"\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(u"V Ok", t->Display()); }},
      {"display language", "@PJL DINQUIRE LANG\r\nPORTUGUESE\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(11u, t->Var("DisplayLang")); }},
      {"display language not in the table", "@PJL DINQUIRE LANG\r\nKLINGON\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(0u, t->Var("DisplayLang")); }},
      {"PJL variables",
       "@PJL INFO VARIABLES\r\nCOPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\nPOWERSAVE=ON [2 ENUMERATED]\r\n\tON\r\n\tOFF\r\n"
       "POWERSAVETIME=30 [2 RANGE]\r\n\t1\r\n\t240\r\nPOWERSAVETIME2=60\r\nPAPERTYPE2=HEAVY\r\nPAPERTYPE=OHP\r\n"
       "PAPERSORT=ON\r\nINTRAYMTDIR=LONG\r\nOUTBIN=OUTTRAY1\r\n\f",
       [](ReplyTest* t) {
         // The value is what follows the equals sign, up to the bracket: 30, not the 1 or 240 of
         // the indented range lines. Several names here begin with another's whole name, such as
         // POWERSAVETIME2 and POWERSAVETIME, and each must land in its own variable.
         EXPECT_EQ(30u, t->Var("OppPowerSaveTime"));
         EXPECT_EQ(60u, t->Var("OppPowerSaveTime2"));
         EXPECT_EQ(18u, t->Var("OppPaperType2"));
         EXPECT_EQ(2u, t->Var("OppPaperType"));
         EXPECT_EQ(1u, t->Var("OppPaperSort"));
         EXPECT_EQ(1u, t->Var("OppIntrayMTDir"));
         EXPECT_EQ(1u, t->Var("OppOuttray"));
       }},
      {"inquire", "@PJL INQUIRE OUTBIN\r\nOUTTRAY2\r\n\f", [](ReplyTest* t) { EXPECT_EQ(2u, t->Var("OppOuttray")); }},
      {"page counter", "@PJL INFO PAGECOUNT\r\nPAGECOUNT=1234\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(1234u, t->Var("PageCount")); }},
      {"service tag", "@PJL INFO SERVICETAG\r\nABC1234XYZ\r\n\f",
       [](ReplyTest* t) {
         // The reply carries ten characters and seven are kept, both in the status side and in the
         // variable, whose text starts at offset 0 without a tag.
         EXPECT_STREQ("ABC1234", mon_Status(t->ctx_)->serviceTag);
         EXPECT_EQ(std::string("ABC1234"), reinterpret_cast<const char*>(mon_FindStatusVar("ServiceTag", t->ctx_)->data));
       }},
      {"configuration",
       "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\nDUPLEX\r\nOUT TRAYS [2 ENUMERATED]\r\n\tOUTTRAY1\r\n"
       "\tOUTTRAY2\r\nMEMORY=256MB\r\n\f",
       [](ReplyTest* t) {
         EXPECT_EQ(2u, t->Var("PrinterOptConfig"));
         EXPECT_EQ(0x00010001u, t->Var("PrinterOptConfig", 4));
         EXPECT_EQ(0x17711771u, t->Var("PrinterOptConfig", 12));
       }},
      {"an unknown reply is skipped", "@PJL FROBNICATE\r\nX=1\r\n\f@PJL DINQUIRE LANG\r\nGERMAN\r\n\f",
       [](ReplyTest* t) { EXPECT_EQ(3u, t->Var("DisplayLang")); }},
  };
  for (const Case& c : cases) {
    // A stream of n bytes is tried at n + 1 offsets. At 0 and at n one part is empty, which covers
    // the unsplit stream.
    for (size_t at = 0; at <= c.stream.size(); ++at) {
      SCOPED_TRACE(std::string(c.what) + ", split at " + std::to_string(at));
      Fresh();
      Feed(c.stream.substr(0, at));
      Feed(c.stream.substr(at));
      // One more empty read must change nothing for a stream that was fully parsed.
      Feed("");
      c.check(this);
      EXPECT_EQ(nullptr, mon_Status(ctx_)->carry);
      // An empty carry alone does not prove success, because two reads without progress also clear
      // it, and a split at the very end makes two empty reads. The skip mode is therefore checked
      // as well.
      EXPECT_FALSE(mon_Status(ctx_)->parser.skipMode);
      // Stops at the first bad offset instead of repeating the same failure for the rest; it also
      // ends the test when the assertion inside Fresh failed, which by itself only leaves Fresh.
      if (HasFailure()) return;
    }
  }
}

TEST_F(ReplyTest, ThePrinterSimulatorsRepliesAreReadWholeOrSplitAtAnyOffset) {
  tarnsim::DeviceStatus jam;
  jam.code = 41200;
  jam.display = "PAPER JAM";
  // The unknown header sits between pages 1 and 2, so the final count of 3 shows that skipping it
  // loses neither the job nor the pages after it.
  const std::string stream = tarnsim::UstatusJobStartReply("03ABC") + tarnsim::UstatusPageReply(1) +
                             tarnsim::UnknownHeaderReply() + tarnsim::UstatusPageReply(2) +
                             tarnsim::UstatusPageReply(3) + tarnsim::UstatusDeviceReply(jam) +
                             tarnsim::EchoReply("hello") + tarnsim::InfoServiceTagReply("ABC1234") +
                             tarnsim::InfoPageCountReply(42) +
                             tarnsim::InquireReply(tarnsim::kReplyDinquire, "LANG", "FRENCH");
  // Fed separately, after the checks on the running job, so that the end flag can be tied to this
  // reply.
  const std::string end = tarnsim::UstatusJobEndReply("03ABC", 3);
  for (size_t at = 0; at <= stream.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    Fresh();
    Feed(stream.substr(0, at));
    Feed(stream.substr(at));
    Feed("");
    EXPECT_EQ(8u, Var("PrintingJobInfo2", kRecordJobIdAt));
    EXPECT_EQ(3u, Var("PrintingJobInfo2", kRecordPagesAt));
    EXPECT_EQ(u"PAPER JAM", Display());
    EXPECT_STREQ("ABC1234", mon_Status(ctx_)->serviceTag);
    EXPECT_EQ(42u, Var("PageCount"));
    EXPECT_EQ(2u, Var("DisplayLang"));
    EXPECT_EQ(nullptr, mon_Status(ctx_)->carry);
    Feed(end);
    EXPECT_NE(0u, mon_FindStatusVar("PrintingJobInfo2", ctx_)->flags & kVarJobEnd);
    EXPECT_EQ(8u, Var("PrintingJobInfo2", kRecordJobIdAt));
    if (HasFailure()) return;
  }
}

TEST_F(ReplyTest, RepliesThatNeverCompleteAreGivenUpAfterTwoReadsWithoutProgress) {
  const std::string stuck[] = {
      Page(0),                                         // page 0 is never complete
      "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"RE",  // a body that never ends
      "@PJL USTATUS DEVICE\r\nBOGUS=1\r\n\f",          // a key line nobody knows
  };
  for (const std::string& s : stuck) {
    SCOPED_TRACE(s);
    Fresh();
    Feed(s);
    EXPECT_NE(nullptr, mon_Status(ctx_)->carry);
    // An empty read counts as one without progress. The first must still keep the carry, since the
    // rest of a slow reply may yet arrive.
    Feed("");
    EXPECT_NE(nullptr, mon_Status(ctx_)->carry);
    Feed("");  // the second read without progress gives it up
    EXPECT_EQ(nullptr, mon_Status(ctx_)->carry);
    // After giving up, the bytes up to the next form feed are dropped as the remains of the old
    // reply; the language reply behind it must be read normally.
    Feed("tail of it\f@PJL DINQUIRE LANG\r\nDUTCH\r\n\f");
    EXPECT_EQ(7u, Var("DisplayLang"));
  }
}

TEST_F(ReplyTest, AReplyThatOutgrowsWhatIsKeptIsDroppedToItsFormFeed) {
  Fresh();
  Feed("@PJL USTATUS DEVICE\r\nDISPLAY=\"");
  for (int i = 0; i < 64; ++i) {
    Feed(std::string(1000, 'A'));
    const char* carry = mon_Status(ctx_)->carry;
    // The limit is checked after each of the 64 feeds, not just at the end, because the carry
    // could outgrow it in between. A null carry counts as length 0.
    ASSERT_LE(carry ? std::strlen(carry) : 0, kReplyCarryMax);
  }
  Feed("\"\r\n\f@PJL DINQUIRE LANG\r\nFRENCH\r\n\f");
  EXPECT_EQ(2u, Var("DisplayLang"));
  // The closing quote and form feed did arrive, yet no part of the oversized text may be shown.
  EXPECT_EQ(u"<none>", Display());
  EXPECT_EQ(nullptr, mon_Status(ctx_)->carry);
}

TEST_F(ReplyTest, TheReaderParsesWhatThePortMonitorReturns) {
  Fresh();
  const std::string stream = JobStart("\"03ABC\"") + Page(4) + "@PJL DINQUIRE LANG\r\nSWEDISH\r\n\f";
  // Offset 30 falls right after "NAME=" (18 + 7 + 5 bytes), so the identity, the page and the
  // language all come with the second read, and one call of the reader has to take both.
  g_reads = {stream.substr(0, 30), stream.substr(30)};
  EXPECT_TRUE(mon_ReadBackChannel(ctx_, false));
  EXPECT_EQ(8u, Var("PrintingJobInfo2", kRecordJobIdAt));
  EXPECT_EQ(4u, Var("PrintingJobInfo2", kRecordPagesAt));
  EXPECT_EQ(12u, Var("DisplayLang"));
  EXPECT_EQ(0u, ctx_->flags & kFlagPortJobOpen);

  // More than a read holds arrives in pieces of 1024 bytes.
  g_readCalls = 0;
  g_reads = {std::string(3000, ' ')};
  EXPECT_TRUE(mon_DrainBackChannel(ctx_));
  // Three calls return 1024, 1024 and 952 bytes, and a fourth returns 0, which tells the drain
  // that the port is empty.
  EXPECT_EQ(4u, g_readCalls);
  EXPECT_TRUE(g_reads.empty());

  // A read channel that cannot be opened: the USB printer is not talking.
  g_startDocOk = FALSE;
  EXPECT_FALSE(mon_ReadBackChannel(ctx_, false));
  EXPECT_NE(0u, ctx_->flags & kFlagNoComm);
  EXPECT_FALSE(mon_DrainBackChannel(ctx_));
}

TEST_F(ReplyTest, ASecondJobStartedWhileOneIsPrintingWaitsInTheQueue) {
  Fresh();
  Feed(JobStart("\"03ABC\"") + Page(1));
  Feed(JobStart(std::string("\"") + kJcid24 + "\""));
  PortStatusSide* side = mon_Status(ctx_);
  EXPECT_EQ(8u, Var("PrintingJobInfo2", kRecordJobIdAt));
  // Fatal on purpose: the lines below follow first->next, which needs a second entry.
  ASSERT_EQ(2u, side->jobInfo.count);
  DWORD queued = 0;
  std::memcpy(&queued, side->jobInfo.first->next->record + kRecordJobIdAt, 4);
  EXPECT_EQ(7u, queued);
  // The first job ends; its end record replaces the running one.
  Feed("@PJL USTATUS JOB\r\nEND\r\nNAME=\"03ABC\"\r\n\f");
  EXPECT_NE(0u, mon_FindStatusVar("PrintingJobInfo2", ctx_)->flags & kVarJobEnd);
  EXPECT_EQ(8u, Var("PrintingJobInfo2", kRecordJobIdAt));
  // Still two entries: the end record took the place of job 8's running record instead of being
  // added, and job 7 keeps waiting behind it.
  EXPECT_EQ(2u, side->jobInfo.count);
}

}  // namespace
