// Status variables: the table, delivery by distribution rule to the printers'
// status managers, the resets, the job records and the spooler's port status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "status_fixture.h"

using namespace tarnlm;
using tarnlm::testing::kKnownModel;

namespace {

// Drives the status variables from the port's side and checks what comes out at two ends: the
// items that reach a printer's status manager, read back with Received, and the port status calls
// recorded by the platform. A typical test sets variables on a PortContext, calls
// mon_PushChangedStatusVars to deliver the marked ones, and then looks. The words of PrinterStatus
// take a second route as well, through mon_PublishPrinterStatus to the port status.
class StatusTest : public tarnlm::testing::StatusFixture {
 protected:
  // ASSERT_TRUE returns only from this helper, so after a failed set the calling test is marked
  // failed but runs on.
  static void Set(PortContext* ctx, const char* name, const void* value, DWORD size) {
    ASSERT_TRUE(mon_SetStatusVar(ctx, name, value, size)) << name;
  }
  // The three words form one 12-byte value, the size the table gives PrinterStatus, and are handed
  // over together in this order.
  static void SetWords(PortContext* ctx, DWORD a, DWORD b, DWORD c) {
    const DWORD w[3] = {a, b, c};
    mon_SetPrinterStatusWords(ctx, w);
  }
  // With no call recorded it returns 0xFFFF for both status and severity, so a test that expects a
  // cleared status of 0 cannot pass merely because nothing was published.
  static tarnplat::PortStatusCall LastPortStatus(const char16_t* port = u"USB001") {
    std::vector<tarnplat::PortStatusCall> calls = tarnplat::ReadPortStatusCalls(port);
    return calls.empty() ? tarnplat::PortStatusCall{0xFFFF, u"", 0xFFFF} : calls.back();
  }
};

TEST_F(StatusTest, TheTableHoldsFiftyVariablesWithTheirRules) {
  // The row with a null name ends the table, so the count leaves it out; without that row this
  // loop would run past the end.
  size_t rows = 0;
  while (kStatusVariableTable[rows].name) ++rows;
  EXPECT_EQ(kStatusVarCount, rows);
  // A sample of rows pinned by position as well as by content, so a row inserted or moved ahead of
  // one of them fails here. The mask 0xFFFFFFF0FFFFFFFF has bits 32 to 35 clear, which keeps those
  // variables from models of these bits.
  struct Case {
    size_t index;
    const char* name;
    DWORD size, dist, refresh, flags;
    uint64_t mask;
  } cases[] = {
      {0, "ErrPeriodicChange", 4, 1, 0, 3, kAnyModel},
      {13, "PrinterBinConfig", kArraySize, 1, 2, 3, kAnyModel},
      {15, "PrinterStatus", 12, 8, 1, 3, kAnyModel},
      {19, "ServiceTag", 32, 9, 0x10, 3, kAnyModel},
      {24, "JobStatus", 4, 6, 0, 3, kAnyModel},
      {25, "SendingJobInfo", 292, 2, 0, 0, kAnyModel},
      {26, "PrintingJobInfo2", 320, 2, 0, 0, kAnyModel},
      {27, "PrinterQueue", 4, 5, 0, 0, kAnyModel},
      {32, "PrinterName", 0, 0, 0, 0, kAnyModel},
      {35, "OppPowerSaveTime2", 4, 9, 4, 3, 0xFFFFFFF0FFFFFFFFull},
      {41, "OppPaperType5", 4, 9, 4, 3, 0xFFFFFFF0FFFFFFFFull},
      {45, "SpooledFileInfo", 300, 6, 0, 3, kAnyModel},
      {49, "IconState", 4, 1, 2, 3, kAnyModel},
  };
  for (const Case& c : cases) {
    const StatusVariable& row = kStatusVariableTable[c.index];
    EXPECT_STREQ(c.name, row.name);
    EXPECT_EQ(c.size, row.size) << c.name;
    EXPECT_EQ(c.dist, row.distribution) << c.name;
    EXPECT_EQ(c.refresh, row.refresh) << c.name;
    EXPECT_EQ(c.flags, row.flags) << c.name;
    EXPECT_EQ(c.mask, row.mask) << c.name;
  }
}

TEST_F(StatusTest, PortStatusComesFromTheFirstRowThatMeetsTheWords) {
  // Each case gives the three words and the status and severity expected of them. Word bits
  // without a row of their own, such as 0x4 in the third word, give 0 and 0, the same as no bits
  // at all.
  struct Case {
    DWORD words[3];
    DWORD status, severity;
  } cases[] = {
      {{0x200, 0, 0x1}, PORT_STATUS_USER_INTERVENTION, 2},  // status code 11
      {{0, 0, 0x10000}, PORT_STATUS_PAPER_JAM, 1},          // status code 18
      {{0, 0x80, 0}, PORT_STATUS_USER_INTERVENTION, 1},     // status code 7
      {{0xFFFFFFFF, 0x100, 0xFFFFFFFF}, 0, 0},              // offline clears whatever else is set
      {{0, 0, 0x10}, PORT_STATUS_WARMING_UP, 3},
      {{0, 0, 0x8000}, PORT_STATUS_DOOR_OPEN, 1},
      {{0, 0, 0x4}, 0, 0},
      {{0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    PortStatusRow row = mon_LookupPortStatus(c.words);
    EXPECT_EQ(c.status, row.status) << std::hex << c.words[0] << " " << c.words[1] << " " << c.words[2];
    EXPECT_EQ(c.severity, row.severity);
  }
}

TEST_F(StatusTest, PublicationReachesTheManagerAndSetPort) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  SetWords(ctx, 0x200, 0, 0x1);  // status code 11
  // At least one rather than exactly one, because opening the port may have left other variables
  // marked.
  EXPECT_GE(mon_PushChangedStatusVars(ctx), 1);
  EXPECT_EQ(Words(0x200, 0, 0x1), Received(u"Office", "PrinterStatus"));
  // The push before this served the status manager; the port status goes out only through this
  // separate call.
  EXPECT_EQ(1, mon_PublishPrinterStatus(ctx));
  tarnplat::PortStatusCall last = LastPortStatus();
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_USER_INTERVENTION), last.status);
  EXPECT_EQ(2u, last.severity);
  // The severity is also kept in the port's own status, not just passed to the spooler.
  EXPECT_EQ(2u, mon_Status(ctx)->severity);

  // 0x10000 in the third word alone would be a paper jam of severity 1. With the offline bit 0x100
  // in the second word the port status must come out as 0 and 0.
  SetWords(ctx, 0, 0x100, 0x10000);  // offline
  mon_PublishPrinterStatus(ctx);
  EXPECT_EQ(0u, LastPortStatus().status);
  EXPECT_EQ(0u, LastPortStatus().severity);
}

TEST_F(StatusTest, ABusyPublicationMutexSkipsThePortStatusForThisPass) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  // Opening may already have published, so the test compares with this count instead of expecting
  // no calls.
  const size_t before = tarnplat::ReadPortStatusCalls(u"USB001").size();
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The mutex has to be held by another thread: a Windows mutex lets its owner take it again, so
  // holding it on the test's thread would block nothing. The same thread must release it, which is
  // why it waits here for the test's signal.
  std::thread monitor([&] {
    HANDLE m = CreateMutexW(nullptr, TRUE, kPublishMutexName);
    SetEvent(held);
    WaitForSingleObject(release, 300000);  // minutes at most: the test lets it go
    ReleaseMutex(m);
    CloseHandle(m);
  });
  // Publishing before the other thread owns the mutex would find it free and make the call this
  // test expects to be skipped.
  WaitForSingleObject(held, 300000);
  SetWords(ctx, 0, 0, 0x10000);
  // The result is still 1 although no port status was set, so callers can't tell a skipped pass by
  // it.
  EXPECT_EQ(1, mon_PublishPrinterStatus(ctx));
  EXPECT_EQ(before, tarnplat::ReadPortStatusCalls(u"USB001").size());
  SetEvent(release);
  monitor.join();
  // After the join the mutex is free, and the next pass publishes the jam set earlier: a skipped
  // status is delayed, not lost.
  mon_PublishPrinterStatus(ctx);
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_PAPER_JAM), LastPortStatus().status);
  CloseHandle(held);
  CloseHandle(release);
}

TEST_F(StatusTest, APortWithoutPrintersDeliversVacuouslyButKeepsTheJobPrintersVariable) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", 9100, 9101));
  MONITOR2 pm{};
  pm.cbSize = sizeof(pm);
  pm.pfnOpenPort = tarnlm::testing::StubOpenPort;
  pm.pfnClosePort = tarnlm::testing::StubClosePort;
  PortContext* ctx = OpenPort(u"USB001", pm);
  ASSERT_NE(ctx, nullptr);
  // No printer is bound to supply a model, so the port's mask is set by hand; lookups by name
  // depend on it.
  ctx->modelMask = kKnownModel;
  mon_PushChangedStatusVars(ctx);  // whatever opening left marked
  const DWORD one = 1;
  Set(ctx, "ErrPaperJam", &one, 4);  // every printer
  Set(ctx, "FWStatus", &one, 4);     // every printer, another model a stand-in
  Set(ctx, "PageCount", &one, 4);    // printers of the model
  Set(ctx, "JobStatus", &one, 4);    // the job's printer
  // Three of the four count as delivered: with no printers, a rule that addresses all of them, or
  // those of the model, is met at once. JobStatus needs the job's printer, and there is none.
  EXPECT_EQ(3, mon_PushChangedStatusVars(ctx));
  EXPECT_EQ(0u, mon_FindStatusVar("ErrPaperJam", ctx)->changed);
  EXPECT_EQ(0u, mon_FindStatusVar("PageCount", ctx)->changed);
  EXPECT_NE(0u, mon_FindStatusVar("JobStatus", ctx)->changed);
  // JobStatus is still marked here, but a variable that cannot be delivered does not add to the
  // count.
  EXPECT_EQ(0, mon_PushChangedStatusVars(ctx));
}

TEST_F(StatusTest, APrinterOfAnotherModelGetsStandInsAndNoModelVariables) {
  PortContext* ctx = OpenWithPrinters({u"Office", u"Lobby"});
  ASSERT_NE(ctx, nullptr);
  // Changed only after binding, so both printers share the port while Office alone matches its
  // model.
  ctx->nodes->next->modelMask = 0x1;  // Lobby: another model
  const DWORD code = 142;
  // The array is exactly the 32 bytes of ServiceTag, zero-filled after the text, and the
  // comparison below covers those zeros too.
  char tag[32] = "ABC1234";
  SetWords(ctx, 0x200, 0, 0x1);
  Set(ctx, "FWStatus", &code, 4);
  Set(ctx, "ServiceTag", tag, sizeof(tag));
  mon_PushChangedStatusVars(ctx);
  EXPECT_EQ(Words(0x200, 0, 0x1), Received(u"Office", "PrinterStatus"));
  // The words 0x200, 0, 0x1 do not go to Lobby; it gets 0, 0x200, 0 in their place, while FWStatus
  // arrives there as 0.
  EXPECT_EQ(Words(0, 0x200, 0), Received(u"Lobby", "PrinterStatus"));
  EXPECT_EQ(142u, Dword(Received(u"Office", "FWStatus")));
  EXPECT_EQ(0u, Dword(Received(u"Lobby", "FWStatus")));
  EXPECT_EQ(std::string(tag, 32), Received(u"Office", "ServiceTag"));
  // ServiceTag is withheld altogether, unlike PrinterStatus and FWStatus, which reach the other
  // model with a different value.
  EXPECT_EQ(0u, ReceivedCount(u"Lobby", "ServiceTag"));

  // Offline reaches every printer as it is.
  SetWords(ctx, 0, 0x100, 0);
  mon_PushChangedStatusVars(ctx);
  // Index 1 is Lobby's second PrinterStatus since opening; index 0 was the one checked above.
  EXPECT_EQ(Words(0, 0x100, 0), Received(u"Lobby", "PrinterStatus", 1));

  // A printer bound later gets every send-on-bind value at once.
  update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
  // Nothing has changed since the last push, so whatever arrives now comes from this call and not
  // from a change mark. The record was cleared just before, so indexes start again at 0.
  EXPECT_GE(mon_PushAllToNode(ctx, ctx->nodes->next), 1);
  EXPECT_EQ(Words(0, 0x100, 0), Received(u"Lobby", "PrinterStatus"));
  EXPECT_EQ(0u, ReceivedCount(u"Lobby", "ServiceTag"));
  EXPECT_EQ(-1, mon_PushAllToNode(ctx, nullptr));
}

TEST_F(StatusTest, AHardwareErrorKeepsItsVariablesWhileOthersReturnToDefaults) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  const DWORD hw = 0x00050006, detail = 7, jam = 3;
  Set(ctx, "ErrHWError", &hw, 4);
  Set(ctx, "ErrHWErrorDetail", &detail, 4);
  Set(ctx, "ErrPaperJam", &jam, 4);
  Set(ctx, "ErrBinError", &jam, 4);
  SetWords(ctx, 0, 0x80, 0);  // status code 7
  mon_PushChangedStatusVars(ctx);
  // Clears the record of updates, so the counts below see only what the reset itself delivers.
  update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
  // The two hardware error variables keep their values and are not sent again, while the others go
  // back to 0xFFFFFFFF and reach the manager without a separate push.
  mon_ResetErrorVars(ctx, true);
  EXPECT_EQ(hw, VarDword(ctx, "ErrHWError"));
  EXPECT_EQ(detail, VarDword(ctx, "ErrHWErrorDetail"));
  EXPECT_EQ(0xFFFFFFFFu, VarDword(ctx, "ErrPaperJam"));
  EXPECT_EQ(0xFFFFFFFFu, Dword(Received(u"Office", "ErrBinError")));
  EXPECT_EQ(0u, ReceivedCount(u"Office", "ErrHWError"));
  // The reset leaves the status words alone: 0x80 in the second word still gives user intervention
  // with severity 1.
  mon_PublishPrinterStatus(ctx);
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_USER_INTERVENTION), LastPortStatus().status);
  EXPECT_EQ(1u, LastPortStatus().severity);

  // A printer that does not answer: cover and supplies unknown, supplies reset.
  ctx->flags |= kFlagNoComm;
  mon_ResetErrorVars(ctx, false);
  mon_ResetSupplyVars(ctx, true);
  EXPECT_EQ(0xFFFFFFFFu, Dword(Received(u"Office", "ErrCoverOpen")));
  EXPECT_EQ(0xFFFFFFFFu, Dword(Received(u"Office", "ErrSupplies")));
  EXPECT_EQ(0xFFFFFFFFu, Dword(Received(u"Office", "TonerRemain")));
  std::string bins = Received(u"Office", "PrinterBinConfig");
  // The array is a 4-byte count followed by five elements of 12 bytes, 64 bytes in all. The first
  // element starts at offset 4 and the fifth at 4 + 4 * 12 = 52, so the last check reads byte 58.
  ASSERT_EQ(4u + 5 * 12, bins.size());
  EXPECT_EQ(5u, Dword(bins));
  EXPECT_EQ(2001, *reinterpret_cast<const uint16_t*>(bins.data() + 4));
  EXPECT_EQ(0xFF, static_cast<BYTE>(bins[4 + 6]));
  EXPECT_EQ(4, *reinterpret_cast<const uint16_t*>(bins.data() + 4 + 4 * 12));
  EXPECT_EQ(0xF9, static_cast<BYTE>(bins[4 + 4 * 12 + 6]));
}

TEST_F(StatusTest, AJobEndRecordGoesOutWithoutItsJobAndPopsTheJob) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  // The job's printer has to be known for job records to be delivered, so it is set before the job
  // is appended.
  ctx->jobNode = ctx->nodes;
  mon_AppendJobNode(ctx, 7);
  mon_SetPrinterBusyBit(ctx, true);
  StatusVariable* row = mon_FindStatusVar("PrintingJobInfo2", ctx);
  BYTE record[kPrintingJobInfoSize] = {};
  DWORD id = 7, pages = 3;
  std::memcpy(record + kRecordJobIdAt, &id, 4);
  std::memcpy(record + kRecordPagesAt, &pages, 4);
  ASSERT_TRUE(mon_StoreStatusVar(row, record, sizeof(record), true));
  // kVarJobEnd makes this record the end of its job: it goes out with job ID and pages zeroed,
  // though 7 and 3 were stored, and job 7 leaves the list.
  row->flags = kVarPrinterSide | kVarJobEnd;
  row->changed = 1;
  mon_PushChangedStatusVars(ctx);
  std::string got = Received(u"Office", "PrintingJobInfo2");
  ASSERT_EQ(kPrintingJobInfoSize, got.size());
  EXPECT_EQ(0u, Dword(got, kRecordJobIdAt));
  EXPECT_EQ(0u, Dword(got, kRecordPagesAt));
  EXPECT_EQ(nullptr, ctx->jobsHead);
  // Delivering the end also drops the stored value, so the row is empty until a new record is
  // stored.
  EXPECT_EQ(nullptr, row->data);
  EXPECT_EQ(0u, row->changed);
  // The last followed job ended: the printer no longer prints.
  EXPECT_EQ(Words(0, 0x800, 0), Received(u"Office", "PrinterStatus", ReceivedCount(u"Office", "PrinterStatus") - 1));

  // A record of a job nobody follows stays marked for the next pass.
  std::memcpy(record + kRecordJobIdAt, &id, 4);
  ASSERT_TRUE(mon_StoreStatusVar(row, record, sizeof(record), true));
  row->changed = 1;
  mon_PushChangedStatusVars(ctx);
  // The job list is empty by now, so job 7 matches nothing and the record must wait, not be
  // dropped.
  EXPECT_NE(0u, row->changed);
}

TEST_F(StatusTest, AQueuedJobsRecordFollowsTheEndOfThePrintingOne) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  mon_AppendJobNode(ctx, 7);
  mon_AppendJobNode(ctx, 8);
  // A record is staged first and then committed under its job's ID; the push delivers it.
  ASSERT_TRUE(mon_StageJobInfoStart(ctx));
  ASSERT_TRUE(mon_CommitJobInfo(ctx, 7));
  mon_PushChangedStatusVars(ctx);
  ASSERT_TRUE(mon_StageJobInfoStart(ctx));  // job 8 starts while 7 prints
  ASSERT_TRUE(mon_CommitJobInfo(ctx, 8));
  // Both records are now waiting for one push, with the start of job 8 committed before the end of
  // job 7. Delivery has to turn them round, because the manager must see 7 end before 8 begins.
  ASSERT_TRUE(mon_StageJobInfoEnd(ctx));
  ASSERT_TRUE(mon_CommitJobInfo(ctx, 7));
  mon_PushChangedStatusVars(ctx);
  // The start of 7, its end and the start of 8, in that order.
  ASSERT_EQ(3u, ReceivedCount(u"Office", "PrintingJobInfo2"));
  DWORD endTick = 0, nextTick = 0;
  EXPECT_EQ(7u, Dword(Received(u"Office", "PrintingJobInfo2", 0), kRecordJobIdAt));
  const std::string end = Received(u"Office", "PrintingJobInfo2", 1, &endTick);
  EXPECT_EQ(0u, Dword(end, kRecordJobIdAt));
  EXPECT_EQ(0u, Dword(end, kRecordPagesAt));
  EXPECT_EQ(8u, Dword(Received(u"Office", "PrintingJobInfo2", 2, &nextTick), kRecordJobIdAt));
  // The ticks are taken when the manager receives each update. The gap between end and next start
  // must reach kJobRecordPauseMs, and the unsigned subtraction stays right if the tick counter
  // wraps in between.
  EXPECT_GE(nextTick - endTick, kJobRecordPauseMs);
  ASSERT_NE(nullptr, ctx->jobsHead);
  EXPECT_EQ(8u, ctx->jobsHead->jobId);
  EXPECT_EQ(1u, mon_Status(ctx)->jobInfo.count);
  EXPECT_EQ(0u, mon_FindStatusVar("PrintingJobInfo2", ctx)->changed);
}

TEST_F(StatusTest, AJobStatusChangeReachesTheManagerButNotThePortsCopy) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  const DWORD paused = kJobStatusPaused;
  // Puts the paused bit in the manager only; the port's copy stays 0.
  setItem_(u"Office", "JobStatus", &paused, 4);
  // The change starts from the manager's value, so the paused bit survives and both bits arrive.
  // Starting from the port's copy would lose it.
  EXPECT_TRUE(mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true));
  EXPECT_EQ(kJobStatusPaused | kJobStatusCancelled, Dword(Received(u"Office", "JobStatus")));
  EXPECT_EQ(0u, VarDword(ctx, "JobStatus"));
  EXPECT_FALSE(mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true));  // no change
  ctx->jobNode = nullptr;
  // Without a job's printer there is no manager to change.
  EXPECT_FALSE(mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, false));
}

TEST_F(StatusTest, TheSendingRecordCarriesTheSpoolerJob) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  ctx->jobNode = ctx->nodes;
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, nullptr));
  // An empty name and one of 300 characters, longer than the field, to try both ends of the copy.
  const std::u16string names[] = {u"", std::u16string(300, u'D')};
  // Runs on across both names: each sends a start and an end record, so the first uses indexes 0
  // and 1 and the second 2 and 3.
  DWORD n = 0;
  for (const std::u16string& name : names) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(name.c_str()), nullptr, const_cast<LPWSTR>(u"RAW")};
    const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(0u, jobId);
    ctx->jobId = jobId;
    mon_AppendJobNode(ctx, jobId);
    mon_UpdateSendingJobInfo(ctx, true);
    std::string got = Received(u"Office", "SendingJobInfo", n++);
    ASSERT_EQ(kSendingJobInfoSize, got.size());
    // The name is cut to 255 characters and stays terminated.
    EXPECT_EQ(std::string(std::min<size_t>(name.size(), kSendingDocMax), 'D'), std::string(got.c_str()));
    // The byte just before the user field must be zero even for the cut name, or reading the name
    // would run on into the user.
    EXPECT_EQ('\0', got[kSendingUserAt - 1]);
    EXPECT_EQ(jobId, Dword(got, kRecordJobIdAt));
    EXPECT_EQ(0u, ctx->flags & kFlagNoSpoolerJob);

    mon_UpdateSendingJobInfo(ctx, false);
    got = Received(u"Office", "SendingJobInfo", n++);
    ASSERT_EQ(kSendingJobInfoSize, got.size());
    EXPECT_EQ(0u, Dword(got, kRecordJobIdAt));  // the end names no job
    EXPECT_EQ('\0', got[0]);
    // As with the printing record, the value is dropped once the end has gone out.
    EXPECT_EQ(nullptr, mon_FindStatusVar("SendingJobInfo", ctx)->data);
    EndDocPrinter(printer);
  }
  // A job the spooler does not know reports no cancel bit.
  ctx->jobId = 999;
  mon_AppendJobNode(ctx, 999);
  mon_UpdateSendingJobInfo(ctx, true);
  EXPECT_NE(0u, ctx->flags & kFlagNoSpoolerJob);
  ClosePrinter(printer);
}

TEST_F(StatusTest, LookupsMatchTheExactNameAndThePortsModel) {
  PortContext* ctx = OpenWithPrinters({u"Office"});
  ASSERT_NE(ctx, nullptr);
  EXPECT_NE(nullptr, mon_FindStatusVar("OppPaperType5", ctx));
  // One name is the beginning of the other, so a comparison by prefix could return the wrong row.
  EXPECT_NE(mon_FindStatusVar("OppPaperType", ctx), mon_FindStatusVar("OppPaperType5", ctx));
  EXPECT_EQ(nullptr, mon_FindStatusVar("PrinterStat", ctx));
  EXPECT_EQ(nullptr, mon_FindStatusVar("OppCopies", ctx));
  // Bit 32 is among the bits cleared in the mask of OppPaperType5, so the row vanishes for this
  // port, for setting as well as finding, while OppPaperType4 stays visible.
  ctx->modelMask = 0x100000000ull;  // a model of bits 32-35
  EXPECT_EQ(nullptr, mon_FindStatusVar("OppPaperType5", ctx));
  EXPECT_FALSE(mon_SetStatusDword(ctx, "OppPaperType5", 1));
  EXPECT_NE(nullptr, mon_FindStatusVar("OppPaperType4", ctx));
  // Name-only rows never hold a value; arrays are never made empty.
  EXPECT_EQ(nullptr, mon_GetStatusVar("PrinterName", ctx, true));
  StatusVariable* opt = mon_GetStatusVar("PrinterOptConfig", ctx, true);
  ASSERT_NE(nullptr, opt);
  EXPECT_EQ(nullptr, opt->data);
  // An array whose count names more elements than it holds is refused.
  DWORD bad[3] = {5, 1, 2};
  EXPECT_FALSE(mon_StoreStatusVar(opt, bad, sizeof(bad), false));
  // A value shorter than its variable is its start, the rest zero.
  StatusVariable* status = mon_FindStatusVar("PrinterStatus", ctx);
  const DWORD word0 = 0x200;
  EXPECT_TRUE(mon_StoreStatusVar(status, &word0, sizeof(word0), false));
  EXPECT_EQ(Words(0x200, 0, 0), std::string(reinterpret_cast<const char*>(status->data), 12));
  // The result tells whether the stored value changed. The same short value, filled up with zeros,
  // equals what is there, so this returns false without being an error.
  EXPECT_FALSE(mon_StoreStatusVar(status, &word0, sizeof(word0), false));
  DWORD good[3] = {1, 0x00010001, 0};
  EXPECT_TRUE(mon_StoreStatusVar(opt, good, sizeof(good), false));
  // The size of an array follows its contents: the 4-byte count plus 8 bytes for the single
  // element.
  EXPECT_EQ(12u, mon_StatusVarSize(opt));
  EXPECT_FALSE(mon_StoreStatusVar(opt, good, sizeof(good), false));
}

}  // namespace
