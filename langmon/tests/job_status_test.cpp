// The end of followed jobs: finishing them when the printer will not report
// their end, flushing them, the job-progress record they close, the order
// in which a printer's job table may name them, and "Wake Up" on a port
// that is not polled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/winspool.h>

#include "lm_clients.h"
#include "status_fixture.h"

namespace tarnlm::testing {
namespace {

class JobStatusTest : public StatusFixture {
 protected:
  // A spooling job of the printer, as the spooler keeps it while it prints.
  DWORD SpoolJob(const char16_t* printer) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
    if (!h) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, id);
    handles_.push_back(h);
    return id;
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
    StatusFixture::TearDown();
  }
  static size_t Controls(DWORD jobId, DWORD control) {
    tarnplat::SpoolJob job;
    if (!tarnplat::ReadSpoolJob(jobId, &job)) return 0;
    size_t n = 0;
    for (DWORD c : job.controls) n += c == control;
    return n;
  }
  // Follows a job of the port's printer: a node with its identity and
  // end-of-job name, as the first write of its document leaves them.
  void Follow(PortContext* ctx, DWORD jobId, const char* jcid) {
    mon_EnterLock(ctx);
    ctx->jobId = jobId;
    EXPECT_NE(nullptr, mon_AppendJobNode(ctx, jobId));
    mon_StoreJobNodeIds(ctx, jcid, 3);
    mon_LeaveLock(ctx);
  }
  static void PrinterStarted(PortContext* ctx, DWORD jobId) {
    ASSERT_TRUE(mon_StageJobInfoStart(ctx));
    ASSERT_TRUE(mon_CommitJobInfo(ctx, jobId));
    mon_PushChangedStatusVars(ctx);
  }
  static size_t Followed(PortContext* ctx) {
    size_t n = 0;
    for (JobNode* j = ctx->jobsHead; j; j = j->next) ++n;
    return n;
  }
  static DWORD Word2(PortContext* ctx) {
    DWORD words[kStatusWords];
    mon_GetPrinterStatusWords(ctx, words);
    return words[2];
  }
  // The last PrintingJobInfo2 record the printer's manager received.
  std::string LastProgress(const char16_t* printer) {
    const size_t n = ReceivedCount(printer, var::kPrintingJobInfo2);
    return n ? Received(printer, var::kPrintingJobInfo2, static_cast<DWORD>(n - 1)) : std::string();
  }

  std::vector<HANDLE> handles_;
};

// Jobs whose end the printer never reported (it went idle, or stopped
// answering): finishing them closes the printer's job record, clears the
// queue indicator and the printing bit, and reports each job ejected once,
// however often it is finished again.
TEST_F(JobStatusTest, FinishingIdleFollowedJobsReportsEachEjectedOnce) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD first = SpoolJob(u"Office"), second = SpoolJob(u"Office");
  ASSERT_TRUE(first && second);
  Follow(ctx, first, "035451484F5360EB0001E241");
  PrinterStarted(ctx, first);
  Follow(ctx, second, "035451484F5360EB0001E242");
  ASSERT_TRUE(mon_SetPrinterBusyBit(ctx, true));
  ASSERT_EQ(first, Dword(LastProgress(u"Office"), kRecordJobIdAt));

  EXPECT_FALSE(mon_FinishJob(ctx, false));
  EXPECT_EQ(0u, Followed(ctx));
  EXPECT_EQ(1u, Controls(first, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(1u, Controls(second, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(0u, Controls(first, JOB_CONTROL_DELETE) + Controls(second, JOB_CONTROL_DELETE));
  const std::string end = LastProgress(u"Office");
  ASSERT_EQ(kPrintingJobInfoSize, end.size());
  EXPECT_EQ(0u, Dword(end, kRecordJobIdAt)) << "the end record names no job";
  EXPECT_EQ(0u, Dword(end, kRecordPagesAt));
  EXPECT_EQ(0u, Dword(Received(u"Office", var::kPrinterQueue)));
  EXPECT_EQ(0u, Word2(ctx) & kWord2Printing);
  EXPECT_EQ(0u, Dword(Received(u"Office", var::kPrinterStatus,
                               static_cast<DWORD>(ReceivedCount(u"Office", var::kPrinterStatus) - 1)),
                      8) &
                    kWord2Printing);
  EXPECT_NE(0u, ctx->flags & kFlagJobEndHandled);

  // Finished again (a later poll, the port's close): nothing more.
  const size_t records = ReceivedCount(u"Office", var::kPrintingJobInfo2);
  EXPECT_FALSE(mon_FinishJob(ctx, true));
  EXPECT_EQ(1u, Controls(first, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(1u, Controls(second, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(records, ReceivedCount(u"Office", var::kPrintingJobInfo2));
}

// Closing a port whose printer still had jobs to report: each is reported
// ejected once, none is deleted (no document was being sent).
TEST_F(JobStatusTest, ClosingThePortReportsTheJobsStillFollowedOnce) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD first = SpoolJob(u"Office"), second = SpoolJob(u"Office");
  Follow(ctx, first, "035451484F5360EB0001E241");
  PrinterStarted(ctx, first);
  Follow(ctx, second, "035451484F5360EB0001E242");
  EXPECT_TRUE(ClosePort(ctx));
  for (DWORD job : {first, second}) {
    EXPECT_EQ(1u, Controls(job, JOB_CONTROL_LAST_PAGE_EJECTED)) << job;
    EXPECT_EQ(0u, Controls(job, JOB_CONTROL_DELETE)) << job;
  }
  EXPECT_EQ(0u, Dword(LastProgress(u"Office"), kRecordJobIdAt)) << "the record of the printed job ended";
}

// A job cancelled while it is being sent (the printer's HOST_CANCELED, a
// reset): the spooler deletes it, the rest of its data is discarded, the
// status manager sees it cancelled and its sending record closed; the job
// is reported ejected once, by the end of the document (the SetJob count).
TEST_F(JobStatusTest, CancellingTheJobBeingSentDeletesItAndLeavesItsReportToTheEndOfTheDocument) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD sending = kJobStatusSending;
  setItem_(u"Office", var::kJobStatus, &sending, 4);
  const DWORD earlier = SpoolJob(u"Office"), current = SpoolJob(u"Office");
  ASSERT_TRUE(earlier && current);
  Follow(ctx, earlier, "035451484F5360EB0001E241");
  Follow(ctx, current, "035451484F5360EB0001E242");
  mon_UpdateSendingJobInfo(ctx, true);
  ctx->flags |= kFlagJobActive | kFlagHeaderWritten;
  ctx->setJobCounter = 0;

  EXPECT_TRUE(mon_FinishJob(ctx, true));
  EXPECT_EQ(kFlagJobEndHandled | kFlagDiscardRest, ctx->flags & (kFlagJobEndHandled | kFlagDiscardRest));
  EXPECT_EQ(1u, Controls(current, JOB_CONTROL_DELETE));
  EXPECT_EQ(0u, Controls(current, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(1u, ctx->setJobCounter) << "EndDocPort reports it";
  EXPECT_EQ(1u, Controls(earlier, JOB_CONTROL_LAST_PAGE_EJECTED)) << "the printer will not report it any more";
  EXPECT_EQ(0u, Followed(ctx));
  EXPECT_EQ(kJobStatusSending | kJobStatusCancelled, Dword(Received(u"Office", var::kJobStatus)));
  const size_t n = ReceivedCount(u"Office", var::kSendingJobInfo);
  ASSERT_EQ(2u, n) << "start and end";
  const std::string end = Received(u"Office", var::kSendingJobInfo, 1);
  EXPECT_EQ(0u, Dword(end, kRecordJobIdAt));
  EXPECT_EQ('\0', end[kSendingDocAt]);
  ctx->flags &= ~(kFlagJobActive | kFlagHeaderWritten | kFlagJobEndHandled | kFlagDiscardRest);
}

// The end of the sending is not the end of the printing: the job stays
// followed until the printer reports it.
TEST_F(JobStatusTest, TheSendingEndRecordLeavesTheJobFollowed) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD job = SpoolJob(u"Office");
  Follow(ctx, job, "035451484F5360EB0001E241");
  mon_UpdateSendingJobInfo(ctx, true);
  mon_UpdateSendingJobInfo(ctx, false);
  EXPECT_EQ(2u, ReceivedCount(u"Office", var::kSendingJobInfo));
  ASSERT_EQ(1u, Followed(ctx));
  EXPECT_EQ(0u, Controls(job, JOB_CONTROL_LAST_PAGE_EJECTED));
}

// Flushing (a suspend between jobs) reports every followed job once and
// closes the record of the one being printed.
TEST_F(JobStatusTest, FlushingReportsEveryFollowedJobAndClosesTheProgressRecord) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD first = SpoolJob(u"Office"), second = SpoolJob(u"Office");
  Follow(ctx, first, "035451484F5360EB0001E241");
  PrinterStarted(ctx, first);
  Follow(ctx, second, "035451484F5360EB0001E242");
  ASSERT_TRUE(mon_SetPrinterBusyBit(ctx, true));
  ctx->jobsTail->flags |= kJobNodeEjectedReported;  // the end of its document reported it

  mon_FlushJobNodes(ctx);
  EXPECT_EQ(0u, Followed(ctx));
  EXPECT_EQ(1u, Controls(first, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(0u, Controls(second, JOB_CONTROL_LAST_PAGE_EJECTED));
  const std::string end = LastProgress(u"Office");
  ASSERT_EQ(kPrintingJobInfoSize, end.size());
  EXPECT_EQ(0u, Dword(end, kRecordJobIdAt));
  EXPECT_EQ(nullptr, mon_FindStatusVar(var::kPrintingJobInfo2, ctx)->data);
  EXPECT_EQ(0u, Word2(ctx) & kWord2Printing);

  // Nothing followed: a flush changes nothing.
  const size_t records = ReceivedCount(u"Office", var::kPrintingJobInfo2);
  mon_FlushJobNodes(ctx);
  EXPECT_EQ(records, ReceivedCount(u"Office", var::kPrintingJobInfo2));
}

// A job cancelled at the printer (its panel) is reported CANCELED and may
// never see its END: it ends with the reply, whether it had started (its
// end record) or not, and is reported ejected once; an END that still
// comes for it changes nothing.
TEST_F(JobStatusTest, AJobThePrinterReportsCancelledEndsAndIsReportedOnce) {
  const std::string start = "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"035451484F5360EB0001E241\"\r\n\f";
  const std::string cancel =
      "@PJL USTATUS JOB\r\nCANCELED\r\nNAME=\"035451484F5360EB0001E241\"\r\nPAGES=1\r\n\f";
  const std::string end =
      "@PJL USTATUS JOB\r\nEND\r\nNAME=\"035451484F5360EB0001E241\"\r\nPAGES=1\r\n\f";
  struct Case {
    bool started;
    size_t split;  // the cancel reply arrives in two reads, cut here (0: whole)
  } cases[] = {{true, 0}, {false, 0}, {true, 30}, {false, 52}};
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  for (const Case& c : cases) {
    const DWORD job = SpoolJob(u"Office");
    Follow(ctx, job, "035451484F5360EB0001E241");
    ASSERT_TRUE(mon_SetPrinterBusyBit(ctx, true));
    if (c.started) {
      mon_ParseBackChannelBytes(ctx, start.data(), start.size(), true);
      ASSERT_EQ(job, Dword(LastProgress(u"Office"), kRecordJobIdAt));
    }
    const size_t records = ReceivedCount(u"Office", var::kPrintingJobInfo2);
    if (c.split) {
      mon_ParseBackChannelBytes(ctx, cancel.data(), c.split, true);
      EXPECT_EQ(1u, Followed(ctx)) << "nothing ends on half a reply";
      mon_ParseBackChannelBytes(ctx, cancel.data() + c.split, cancel.size() - c.split, true);
    } else {
      mon_ParseBackChannelBytes(ctx, cancel.data(), cancel.size(), true);
    }
    EXPECT_EQ(0u, Followed(ctx)) << "started " << c.started << " split " << c.split;
    EXPECT_EQ(1u, Controls(job, JOB_CONTROL_LAST_PAGE_EJECTED));
    EXPECT_EQ(0u, Word2(ctx) & kWord2Printing);
    if (c.started) {
      ASSERT_EQ(records + 1, ReceivedCount(u"Office", var::kPrintingJobInfo2));
      EXPECT_EQ(0u, Dword(LastProgress(u"Office"), kRecordJobIdAt)) << "its end record";
    } else {
      EXPECT_EQ(records, ReceivedCount(u"Office", var::kPrintingJobInfo2)) << "no record to end";
    }
    mon_ParseBackChannelBytes(ctx, end.data(), end.size(), true);
    EXPECT_EQ(1u, Controls(job, JOB_CONTROL_LAST_PAGE_EJECTED));
  }
}

// A CANCELED line that names no job leaves the next reply's job alone.
TEST_F(JobStatusTest, ACancelWithoutANameEndsNoLaterJob) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD job = SpoolJob(u"Office");
  Follow(ctx, job, "035451484F5360EB0001E241");
  const std::string replies = "@PJL USTATUS JOB\r\nCANCELED\r\n\f"
                              "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"035451484F5360EB0001E241\"\r\n\f";
  mon_ParseBackChannelBytes(ctx, replies.data(), replies.size(), true);
  EXPECT_EQ(1u, Followed(ctx));
  EXPECT_EQ(job, Dword(LastProgress(u"Office"), kRecordJobIdAt)) << "started, not ended";
  EXPECT_EQ(0u, Controls(job, JOB_CONTROL_LAST_PAGE_EJECTED));
}

// A printer's job table names jobs by their identity (or end-of-job name);
// a name too short to be one never matches, and a job is taken only once
// the job before it has shown its start.
TEST_F(JobStatusTest, AJobTableNameFindsItsJobOnlyInOrder) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  mon_EnterLock(ctx);
  JobNode* a = mon_AppendJobNode(ctx, 1);
  mon_StoreJobNodeIds(ctx, "JOBA000001", 1);
  JobNode* b = mon_AppendJobNode(ctx, 2);
  mon_StoreJobNodeIds(ctx, "JOBB000002", 1);
  mon_StoreJobNodeIds(ctx, "EOJB000002", 2);
  EXPECT_NE(nullptr, mon_AppendJobNode(ctx, 3));
  mon_StoreJobNodeIds(ctx, "JOBC00003", 1);  // nine characters
  mon_LeaveLock(ctx);
  struct Case {
    const char* name;
    bool aStarted;
    JobNode* expect;
  } cases[] = {
      {"JOBA000001", false, a},        {"JOBB000002", false, nullptr}, {"EOJB000002", false, nullptr},
      {"JOBB000002", true, b},         {"EOJB000002", true, b},        {"JOBC00003", true, nullptr},
      {"", true, nullptr},             {"JOBZ000009", true, nullptr},
  };
  for (const Case& c : cases) {
    if (c.aStarted) a->jcid[0] = '\0';
    EXPECT_EQ(c.expect, mon_FindJobNodeByJcid(ctx, c.name)) << c.name << (c.aStarted ? " after A started" : "");
  }
  EXPECT_EQ(nullptr, mon_FindJobNodeByJcid(ctx, nullptr));
}

// "Wake Up" on a port that is never polled looks at the port's printers at
// once and leaves no request behind.
TEST_F(JobStatusTest, WakeUpOnAPortThatIsNotPolledRefreshesItsPrinters) {
  ASSERT_TRUE(tarn_AddFilePort(u"FILE_W", u"C:\\w.prn"));
  ASSERT_TRUE(tarn_AddPrinter(u"Filed", kKnownDriver, u"FILE_W",
                              PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
  MONITOR2 pm{};
  pm.cbSize = sizeof(pm);
  pm.pfnOpenPort = StubOpenPort;
  pm.pfnClosePort = StubClosePort;
  PortContext* ctx = OpenPort(u"FILE_W", pm, nullptr, u"Filed");
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(kKindOther, ctx->kind & kKindOther);
  ASSERT_EQ(nullptr, ctx->nodes);
  for (int round = 0; round < 2; ++round) {
    DWORD answer = 0xFFFF, returned = 0;
    EXPECT_FALSE(table_->pfnGetPrinterDataFromPort(ctx, 0, const_cast<LPWSTR>(kCmdWakeUp), nullptr, 0,
                                                   reinterpret_cast<LPWSTR>(&answer), sizeof(answer), &returned));
    EXPECT_EQ(0u, answer) << "round " << round << ": no request is left pending";
    ASSERT_NE(nullptr, ctx->nodes);
    EXPECT_EQ(std::u16string(u"Filed"), std::u16string(ctx->nodes->printerName));
    EXPECT_EQ(nullptr, ctx->nodes->next);
    EXPECT_FALSE(ctx->clients->wakeUpRequest);
  }
}

}  // namespace
}  // namespace tarnlm::testing
