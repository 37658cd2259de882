// The status monitor's on-demand commands through the value-name interface:
// "Refresh:" and the ToolBox relay and session, on a USB port of the
// spooler's stand-in port monitor with the printer simulator at its end and
// the status manager's stand-in holding the requests and receiving the
// replies and results.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <tarnsim/device_id.h>
#include <tarnsim/server.h>

#include "lm_clients.h"
#include "tarnplat/tarnspool.h"
#include "sim_peer.h"
#include "status_fixture.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kPrinter = u"Office TQ820";
constexpr const char16_t* kPort = u"USB001";
// Equals what a LONG reads from four bytes of 0x5A, the fill that Command gives its output buffer,
// so "nothing written" shows up as this value. The fill and this constant have to change together.
constexpr LONG kUntouched = 0x5A5A5A5A;
// Set as the last error before each command. Finding it afterwards means the command left the last
// error alone, which is how the session tests recognise a start or read that went through.
constexpr DWORD kErrorSentinel = 0xABCD;
// Bounds for conditions that hold once the printer or a thread got round to
// them; the tests go on as soon as they hold.
constexpr int kConditionTries = 3000;  // five minutes: ended at once by what is waited for
constexpr DWORD kConditionPauseMs = 100;
// An exchange whose reply the printer sends later than the monitor's reads
// (a loaded machine, scaled waits) is asked again, up to this often.
constexpr int kExchangeTries = 30;

// Serves both as the request handed to the ToolBox commands and as the text looked for in the
// printer's jobs, so the relay is checked byte for byte, UELs included.
const std::string kServiceTagRequest = kUelText + "@PJL INFO SERVICETAG\r\n" + kUelText;
const std::string kServiceTagReply = "TQ82001";

// What a command answered: its return, last error, the i32 in the output
// buffer (kUntouched when nothing was written) and the count returned.
struct Answer {
  // FALSE does not mean that the command failed: a "Refresh:" that did its work also returns
  // FALSE, with ERROR_INVALID_PARAMETER as last error and kResultDone in the buffer. Judge the
  // outcome by value or by the manager's "RWResult".
  BOOL ok;
  DWORD error;
  LONG value;
  DWORD returned;
};

// Joins the three parties of a command: ctx_ is the opened port the commands go to, sim_ is the
// printer whose received jobs can be read back, and the base fixture's manager items carry
// requests in and replies and results out. Tests set an item, call Command, then look at the
// answer, the manager and the printer.
class ToolBoxTest : public StatusFixture {
 protected:
  // The order matters: the port needs the simulator's port number, the printer needs the port, and
  // the node needs the opened context. A fatal failure here makes googletest skip the test body,
  // so tests can use ctx_ without checking it.
  void SetUp() override {
    StatusFixture::SetUp();
    sim_ = StartPrinterSim();
    ASSERT_TRUE(tarn_AddLocalPort(kPort, sim_->port(), 0));
    // PRINTER_ATTRIBUTE_ENABLE_BIDI is what lets replies and "RWResult" reach this printer's
    // manager. A printer added without it gets neither, as the test with the quiet printer shows.
    ASSERT_TRUE(tarn_AddPrinter(kPrinter, kKnownDriver, kPort, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE)) << GetLastError();
    HANDLE pmHandle = nullptr;
    const MONITOR2* pm = tarn_GetPortMonitor(kPort, &pmHandle);
    ASSERT_NE(pm, nullptr);
    ctx_ = OpenPort(kPort, *pm, pmHandle, kPrinter);
    ASSERT_NE(ctx_, nullptr);
    PrinterNode* node = mon_CreatePrinterNode(ctx_, kPrinter);
    ASSERT_TRUE(node && node->bound);
  }
  // The base fixture is torn down first, while the simulator is still running. In the offline
  // cases the test has already stopped the simulator, so Stop is then called a second time.
  void TearDown() override {
    StatusFixture::TearDown();
    sim_->Stop();
  }

  // Sends command and argument joined into one value name, which is how the interface tells the
  // printer. An outSize of 0 passes a null buffer. outSize must not exceed the 16 bytes of the
  // local buffer, since it is handed on as the buffer's size.
  Answer Command(const char16_t* command, const char16_t* argument = kPrinter, DWORD outSize = 16) {
    std::u16string name = std::u16string(command) + argument;
    char out[16];
    std::memset(out, 0x5A, sizeof out);
    Answer a{FALSE, 0, kUntouched, 0};
    SetLastError(kErrorSentinel);
    a.ok = mon_GetPrinterDataFromPort(ctx_, 0, name.data(), nullptr, 0, outSize ? reinterpret_cast<LPWSTR>(out) : nullptr,
                                      outSize, &a.returned);
    // Read directly after the call, before anything else can change the thread's last error.
    a.error = GetLastError();
    // Copies four bytes whatever outSize was. The local buffer is large enough, so with an outSize
    // of 2 or 0 and nothing written the value comes out as kUntouched.
    std::memcpy(&a.value, out, sizeof a.value);
    return a;
  }
  void SetItem(const char* item, const std::string& value) {
    setItem_(kPrinter, item, value.data(), static_cast<DWORD>(value.size()));
  }
  // The last "RWResult" the manager received (kUntouched: none).
  LONG LastResult() {
    // Received counts from 0, so the newest entry is n - 1. The check for n == 0 is needed because
    // 0 - 1 would wrap round to a huge index.
    const size_t n = ReceivedCount(kPrinter, kItemReadWriteResult);
    return n ? static_cast<LONG>(Dword(Received(kPrinter, kItemReadWriteResult, static_cast<DWORD>(n - 1))))
             : kUntouched;
  }
  // An empty string means that no reply item came at all. An empty reply from the monitor looks
  // different: it is a string of one zero byte.
  std::string LastToolBoxValue() {
    const size_t n = ReceivedCount(kPrinter, kItemToolBoxValue);
    return n ? Received(kPrinter, kItemToolBoxValue, static_cast<DWORD>(n - 1)) : std::string();
  }
  // Every byte the printer received in the jobs that ended.
  std::string PrinterReceived() {
    std::string all;
    for (const tarnsim::JobRecord& job : sim_->Jobs()) all += ReadAll(sim_->logFolder() / job.file);
    return all;
  }
  // Waits until the printer's jobs hold text.
  bool PrinterGot(const std::string& text) {
    // Reads all the job files anew on each try, because a job's bytes only appear once the
    // simulator has ended and recorded that job, which can be after the command returned.
    for (int i = 0; i < kConditionTries; ++i) {
      if (PrinterReceived().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(kConditionPauseMs));
    }
    return false;
  }
  // Polls the device ID (as the commands do) until the port's state shows cond.
  template <class Cond>
  bool PollUntil(Cond cond) {
    // The port mutex is held for the poll alone and given back before cond runs and before the
    // pause, so the port's other users are not shut out meanwhile. If the mutex can't be had, the
    // poll is skipped but cond is still checked.
    for (int i = 0; i < kConditionTries; ++i) {
      if (mon_TakePortMutex(ctx_)) {
        mon_PollDeviceId(ctx_);
        mon_GivePortMutex(ctx_);
      }
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(kConditionPauseMs));
    }
    return false;
  }
  // Takes a fresh copy of the status words on each call, so a condition in PollUntil sees the
  // latest poll. i must be below kStatusWords.
  DWORD Word(size_t i) {
    DWORD words[kStatusWords];
    mon_GetPrinterStatusWords(ctx_, words);
    return words[i];
  }
  // The job stays open until the caller calls pfnEndDocPort. A failed ASSERT leaves only this
  // helper, so a caller that must not go on needs ASSERT_NO_FATAL_FAILURE around it.
  void StartJob() {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    ASSERT_TRUE(table_->pfnStartDocPort(ctx_, const_cast<LPWSTR>(kPrinter), 21, 1, reinterpret_cast<LPBYTE>(&doc)))
        << GetLastError();
  }

  std::unique_ptr<tarnsim::Server> sim_;
  PortContext* ctx_ = nullptr;
};

TEST_F(ToolBoxTest, RefreshOfTheServiceTagAsksThePrinterBetweenUels) {
  SetItem(kItemRefreshStatus, "ServiceTag");
  bool delivered = false;
  for (int i = 0; i < kExchangeTries && !delivered; ++i) {
    const Answer a = Command(kCmdRefresh);
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(a.value, kResultDone);
    EXPECT_EQ(a.returned, kCommandAnswerSize);
    delivered = Received(kPrinter, var::kServiceTag).find(kServiceTagReply) != std::string::npos;
  }
  EXPECT_TRUE(delivered) << "the printer's tag reaches the manager as ServiceTag";
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
  // This check comes after PrinterGot has seen the tag request. Before that, the text could be
  // missing merely because no job had ended yet.
  EXPECT_EQ(PrinterReceived().find("@PJL INFO STATUS"), std::string::npos) << "only the groups asked for";
}

TEST_F(ToolBoxTest, RefreshOfAllThreeQueriesWritesThemInOnePieceInOrder) {
  // The names are deliberately in another order than the queries expected below: the monitor
  // writes language, status, service tag whatever the order asked for, with one pair of UELs
  // around all three.
  SetItem(kItemRefreshStatus, "PrinterDisplay;ServiceTag;DisplayLang");
  EXPECT_EQ(Command(kCmdRefresh).value, kResultDone);
  EXPECT_TRUE(PrinterGot(kUelText + "@PJL DINQUIRE LANG\r\n@PJL INFO STATUS\r\n@PJL INFO SERVICETAG\r\n" + kUelText));
}

TEST_F(ToolBoxTest, ToolBoxRelaysTheRequestAndStoresThePrintersReply) {
  SetItem(kItemToolBoxValue, kServiceTagRequest);
  std::string reply;
  for (int i = 0; i < kExchangeTries && reply.find(kServiceTagReply) == std::string::npos; ++i) {
    const Answer a = Command(kCmdToolBox);
    ASSERT_EQ(a.value, kResultDone);
    EXPECT_EQ(a.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LastResult(), kResultDone);
    reply = LastToolBoxValue();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), '\0') << "the reply ends with one zero byte";
  }
  // The printer's answer repeats the command line before the tag, so finding both together shows
  // that the reply was stored as it came and not just the tag.
  EXPECT_NE(reply.find("@PJL INFO SERVICETAG\r\n" + kServiceTagReply), std::string::npos);
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
}

TEST_F(ToolBoxTest, ToolBox2OnlySendsTheRequest) {
  const std::string request = kUelText + "@PJL ECHO relayed\r\n" + kUelText;
  SetItem(kItemToolBoxValue2, request);
  const Answer a = Command(kCmdToolBox2);
  EXPECT_EQ(a.value, kResultDone);
  EXPECT_EQ(LastResult(), kResultDone);
  EXPECT_EQ(ReceivedCount(kPrinter, kItemToolBoxValue), 0u) << "no reply item";
  EXPECT_TRUE(PrinterGot(request));
}

// Follows one session from start to end. While it is open, jobs, other holders of the port,
// "Refresh:", ToolBox and a second session are all turned away as busy; once it has ended, each
// kind of holder can have the port again.
TEST_F(ToolBoxTest, ASessionHoldsThePortUntilItsEnd) {
  const Answer start = Command(kCmdToolBoxStart);
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.error, kErrorSentinel) << "a started session leaves the last error alone";
  EXPECT_EQ(LastResult(), kResultDone);

  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
  // Clears the sentinel and earlier errors, so that the ERROR_BUSY checked next must come from the
  // refused StartDocPort.
  SetLastError(0);
  EXPECT_FALSE(table_->pfnStartDocPort(ctx_, const_cast<LPWSTR>(kPrinter), 22, 1, reinterpret_cast<LPBYTE>(&doc)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // ... for the jobs and sessions of other programs too.
  EXPECT_EQ(tarn_HoldPort(ctx_->portName), nullptr) << "another program could take the port";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_EQ(Command(kCmdRefresh).value, kResultBusy);
  EXPECT_EQ(Command(kCmdToolBox).value, kResultBusy);
  const Answer second = Command(kCmdToolBoxStartSend);
  EXPECT_EQ(second.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LastResult(), kResultBusy);

  // A request, then its reply collected by "GetResponse" reads.
  SetItem(kItemToolBoxRead, kServiceTagRequest);
  EXPECT_EQ(Command(kCmdToolBoxRead).error, kErrorSentinel);
  EXPECT_EQ(LastResult(), kResultDone);
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
  // From here on the reads only collect: the item no longer holds the request, so repeating the
  // command does not send it to the printer again.
  SetItem(kItemToolBoxRead, kToolBoxGetResponse);
  // Starts with whatever the read that sent the request delivered itself, which may be nothing.
  // Later reads are appended because the tag can arrive in any of them.
  std::string collected = LastToolBoxValue();
  for (int i = 0; i < kExchangeTries && collected.find(kServiceTagReply) == std::string::npos; ++i) {
    Command(kCmdToolBoxRead);
    collected += LastToolBoxValue();
  }
  EXPECT_NE(collected.find(kServiceTagReply), std::string::npos);

  const Answer end = Command(kCmdToolBoxEnd);
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(LastResult(), kResultDone);
  EXPECT_FALSE(ctx_->portBusy);
  // Taking the port as another program would proves that the session's end gave up the hold itself
  // and did not just clear portBusy.
  HANDLE other = tarn_HoldPort(ctx_->portName);
  EXPECT_NE(other, nullptr) << "the ended session still holds the port for other programs";
  // Held by another program, the port starts no session here.
  Command(kCmdToolBoxStart);
  EXPECT_EQ(LastResult(), kResultBusy);
  EXPECT_FALSE(ctx_->portBusy);
  tarn_LetGoOfPort(other);
  // The last proof that nothing is left over: neither the ended session nor the start refused a
  // moment ago may keep a job from getting the port.
  ASSERT_TRUE(table_->pfnStartDocPort(ctx_, const_cast<LPWSTR>(kPrinter), 23, 1, reinterpret_cast<LPBYTE>(&doc)))
      << GetLastError();
  EXPECT_TRUE(table_->pfnEndDocPort(ctx_));
}

// portBusy is shared by jobs and sessions. Ending a session that was never opened succeeds, but it
// must not clear the flag that belongs to the running job, or a second user could take the port in
// the middle of it.
TEST_F(ToolBoxTest, ASessionEndWithoutASessionLeavesARunningJobsPortBusy) {
  StartJob();
  EXPECT_TRUE(Command(kCmdToolBoxEnd).ok);
  EXPECT_TRUE(ctx_->portBusy);
  const Answer read = Command(kCmdToolBoxRead);
  EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no session open";
  EXPECT_EQ(LastResult(), kPresetNoSession);
  // The count and character form is needed: std::string("\0") would stop at the zero byte and give
  // an empty string, which here stands for no reply at all.
  EXPECT_EQ(LastToolBoxValue(), std::string(1, '\0')) << "an empty reply is one zero byte";
  EXPECT_TRUE(table_->pfnEndDocPort(ctx_));
}

TEST_F(ToolBoxTest, JobRecordsAreRefreshedWithTheConfigurationOnceADocumentEnded) {
  SetItem(kItemRefreshStatus, "PrintingJobInfo2");
  EXPECT_EQ(Command(kCmdRefresh).value, kResultNotAvailable) << "no refresh group before any document";
  StartJob();
  ASSERT_TRUE(table_->pfnEndDocPort(ctx_));
  // The job's polling ends by itself once nothing is followed.
  bool idle = false;
  for (int i = 0; i < kConditionTries && !idle; ++i) {
    // kFlagPollAlive is dropped by the polling itself, some time after EndDocPort returned, so the
    // test has to wait for it. Refreshing earlier would test the state during polling instead of
    // the one after a document.
    idle = !(ctx_->flags & kFlagPollAlive);
    if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(kConditionPauseMs));
  }
  ASSERT_TRUE(idle);
  EXPECT_EQ(Command(kCmdRefresh).value, kResultDone);
  EXPECT_EQ(mon_FindStatusVar(var::kPrintingJobInfo2, ctx_)->refresh, kRefreshConfig);
}

// A second printer shares the port but lacks the bidirectional attribute. The request still
// reaches the device and the caller still gets its answer; only the two items for the manager are
// left out.
TEST_F(ToolBoxTest, APrinterWithoutBidirectionalSupportGetsNeitherReplyNorResult) {
  constexpr const char16_t* kQuiet = u"Quiet TQ820";
  ASSERT_TRUE(tarn_AddPrinter(kQuiet, kKnownDriver, kPort, PRINTER_ATTRIBUTE_LOCAL, FALSE)) << GetLastError();
  // Its node and manager come with the command's refresh of the port's
  // printers: the request is one every manager starts with.
  setItem_(nullptr, kItemToolBoxValue, kServiceTagRequest.data(), static_cast<DWORD>(kServiceTagRequest.size()));
  const Answer a = Command(kCmdToolBox, kQuiet);
  EXPECT_EQ(a.value, kResultDone) << "the caller still hears the result";
  EXPECT_EQ(a.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
  EXPECT_EQ(ReceivedCount(kQuiet, kItemReadWriteResult), 0u);
  EXPECT_EQ(ReceivedCount(kQuiet, kItemToolBoxValue), 0u);
  setItem_(nullptr, kItemToolBoxValue, nullptr, 0);  // managers to come start without it again
}

// --- the commands' refusals, one printer state per row --------------------------------

enum class State { kIdle, kPolling, kJobActive, kOtherModel, kPrinting, kOffline };

// One row of the table: what is asked, in which state, and what must come back. The outcome has
// two separate channels, the caller's buffer (answer) and the manager's item (result), and a
// refusal may use one, both or neither.
struct RefusalCase {
  // Also becomes the test's name, so it must be unique in the table and hold only letters, digits
  // and underscores.
  const char* label;
  const char16_t* command;
  const char16_t* printer;
  // An empty string sets no item at all; the session starts use this because they take no request.
  const char* request;  // the command's manager item ("RefreshStatus", "TBValue", ...)
  State state;
  DWORD outSize;
  LONG answer;   // kUntouched: no answer written
  LONG result;   // "RWResult" (kUntouched: none written)
  DWORD error;   // last error
};

class ToolBoxRefusalTest : public ToolBoxTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // A raw status code the printer reports while it prints.
  static DWORD PrintingRawCode() {
    // Searches for a code by its effect, with the same remapping, lookup and status bit that the
    // kPrinting state waits for. 0 stands for "none found", and Enter refuses it.
    for (DWORD raw = 0; raw < kRawStatusCodes; ++raw) {
      if (mon_LookupStatusCode(mon_RemapStatusCode(raw, 0)).words[2] & kWord2Printing) return raw;
    }
    return 0;
  }
  // Brings the port into the state and returns only once the monitor has noticed it, since the
  // commands are judged by the monitor's view and not by the printer's. Its ASSERTs leave only
  // this function, so call it within ASSERT_NO_FATAL_FAILURE.
  void Enter(State state) {
    tarnsim::DeviceIdFields fields;
    switch (state) {
      case State::kIdle:
        break;
      case State::kPolling:
        ASSERT_EQ(Command(kCmdWakeUp, u"").value, 0);
        ASSERT_NE(ctx_->flags & kFlagPollAlive, 0u);
        break;
      case State::kJobActive:
        StartJob();
        break;
      case State::kOtherModel:
        fields.model = "Venspar QX100";
        sim_->printer().SetDeviceId(fields);
        // Waits for both signs of the other model, the cleared model mask and the status bit, so
        // that the command does not run on a half-updated state.
        ASSERT_TRUE(PollUntil([&] { return ctx_->modelMask == 0 && (Word(1) & kWord1OtherModel); }));
        break;
      case State::kPrinting:
        fields.status.statusCode = PrintingRawCode();
        ASSERT_NE(fields.status.statusCode, 0u);
        sim_->printer().SetDeviceId(fields);
        ASSERT_TRUE(PollUntil([&] { return (Word(2) & kWord2Printing) != 0; }));
        break;
      case State::kOffline:
        // With the simulator gone the device ID can no longer be read, and polling on turns that
        // into the offline bit.
        sim_->Stop();
        ASSERT_TRUE(PollUntil([&] { return (Word(1) & kWord1Offline) != 0; }));
        break;
    }
  }
};

TEST_P(ToolBoxRefusalTest, AnswersAndResult) {
  const RefusalCase& c = GetParam();
  if (std::strcmp(c.request, "") != 0) {
    const bool refresh = std::u16string(c.command) == kCmdRefresh;
    SetItem(refresh ? kItemRefreshStatus : kItemToolBoxValue, c.request);
  }
  ASSERT_NO_FATAL_FAILURE(Enter(c.state));
  // The comparison is with this count and not with zero, so a row that expects no result holds
  // even if entering the state had already delivered one.
  const size_t before = ReceivedCount(kPrinter, kItemReadWriteResult);
  const Answer a = Command(c.command, c.printer, c.outSize);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, c.error);
  EXPECT_EQ(a.value, c.answer);
  if (c.result == kUntouched) {
    EXPECT_EQ(ReceivedCount(kPrinter, kItemReadWriteResult), before);
  } else {
    EXPECT_EQ(LastResult(), c.result);
  }
  // Ends the job that Enter started, so that the port is not torn down with a document open.
  if (c.state == State::kJobActive) {
    EXPECT_TRUE(table_->pfnEndDocPort(ctx_));
  }
}

// Typed as DWORD so that the rows fit RefusalCase::error, and short enough to keep each row
// readable.
constexpr DWORD kInvalid = ERROR_INVALID_PARAMETER;
constexpr DWORD kShort = ERROR_INSUFFICIENT_BUFFER;

// For example, "ToolBoxShortBuffer" offers 2 bytes where the answer needs 4: the buffer stays at
// kUntouched, the last error is kShort, and the manager gets kPresetNoBuffer. "RefreshShortBuffer"
// differs only in the manager's part, as "Refresh:" rows never expect an "RWResult". Session
// starts leave the buffer alone in every row and report through the manager, unless the printer is
// unknown.
const RefusalCase kRefusals[] = {
    // label, command, printer, request, state, out size, answer, RWResult, last error
    {"RefreshNoPrinterName", kCmdRefresh, u"", "ServiceTag", State::kIdle, 16, kResultNotAvailable, kUntouched,
     kInvalid},
    {"RefreshUnknownPrinter", kCmdRefresh, u"Elsewhere", "ServiceTag", State::kIdle, 16, kResultNotAvailable,
     kUntouched, kInvalid},
    {"RefreshNothingNamed", kCmdRefresh, kPrinter, "", State::kIdle, 16, kResultNotAvailable, kUntouched, kInvalid},
    {"RefreshUnknownVariable", kCmdRefresh, kPrinter, "NoSuchVariable", State::kIdle, 16, kResultNotAvailable,
     kUntouched, kInvalid},
    {"RefreshStatusWhilePolling", kCmdRefresh, kPrinter, "PrinterStatus", State::kPolling, 16, kResultNotAvailable,
     kUntouched, kInvalid},
    {"RefreshStatusIdle", kCmdRefresh, kPrinter, "PrinterStatus", State::kIdle, 16, kResultDone, kUntouched,
     kInvalid},
    {"RefreshDuringAJob", kCmdRefresh, kPrinter, "ServiceTag", State::kJobActive, 16, kResultBusy, kUntouched,
     kInvalid},
    {"RefreshOtherModel", kCmdRefresh, kPrinter, "ServiceTag", State::kOtherModel, 16, kResultOtherModel, kUntouched,
     kInvalid},
    {"RefreshWhilePrinting", kCmdRefresh, kPrinter, "ServiceTag", State::kPrinting, 16, kResultBusy, kUntouched,
     kInvalid},
    {"RefreshConfigurationOffline", kCmdRefresh, kPrinter, "PrinterModel", State::kOffline, 16, kResultOffline,
     kUntouched, kInvalid},
    {"RefreshShortBuffer", kCmdRefresh, kPrinter, "ServiceTag", State::kIdle, 2, kUntouched, kUntouched, kShort},
    {"ToolBoxShortBuffer", kCmdToolBox, kPrinter, "x", State::kIdle, 2, kUntouched, kPresetNoBuffer, kShort},
    {"ToolBoxNoBuffer", kCmdToolBox, kPrinter, "x", State::kIdle, 0, kUntouched, kPresetNoBuffer, kShort},
    {"ToolBoxUnknownPrinter", kCmdToolBox, u"Elsewhere", "x", State::kIdle, 16, kResultNotAvailable, kUntouched,
     kInvalid},
    {"ToolBoxDuringAJob", kCmdToolBox, kPrinter, "x", State::kJobActive, 16, kResultBusy, kResultBusy, kInvalid},
    {"ToolBoxWhilePrinting", kCmdToolBox, kPrinter, "x", State::kPrinting, 16, kResultBusy, kResultBusy, kInvalid},
    {"ToolBoxOtherModel", kCmdToolBox, kPrinter, "x", State::kOtherModel, 16, kResultOtherModel, kResultOtherModel,
     kInvalid},
    {"ToolBoxOffline", kCmdToolBox, kPrinter, "x", State::kOffline, 16, kResultOffline, kResultOffline, kInvalid},
    {"SessionStartWhilePrinting", kCmdToolBoxStart, kPrinter, "", State::kPrinting, 16, kUntouched, kResultBusy,
     kInvalid},
    {"SessionStartDuringAJob", kCmdToolBoxStartMachineCheck, kPrinter, "", State::kJobActive, 16, kUntouched,
     kResultBusy, kInvalid},
    {"SessionStartUnknownPrinter", kCmdToolBoxStartSend, u"Elsewhere", "", State::kIdle, 16, kUntouched, kUntouched,
     kInvalid},
};

// The label replaces the running number in the test name, as in
// Commands/ToolBoxRefusalTest.AnswersAndResult/ToolBoxOffline, so a failing row can be found and
// run by itself.
INSTANTIATE_TEST_SUITE_P(Commands, ToolBoxRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

}  // namespace
}  // namespace tarnlm::testing
