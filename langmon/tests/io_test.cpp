// Port I/O over a scripted port monitor: the write engine and its pending
// buffer, flow control, the job-data strategies, the USB read rule, the
// monitor's own port-monitor job, and the control pass-through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/winsock2.h>

#include "monitor_fixture.h"

using namespace tarnlm;

namespace {

// A port monitor whose every answer a test sets.
struct Script {
  std::deque<DWORD> writeLimits;  // per WritePort call; none left: take all
  BOOL writeOk = TRUE;
  DWORD writeError = 0;
  int writes = 0;
  std::string received;
  int startDocs = 0, endDocs = 0;
  BOOL startDocOk = TRUE;
  std::u16string lastDocName;
  DWORD lastJobId = 0, lastLevel = 0;
  std::vector<COMMTIMEOUTS> timeouts;
  std::vector<DWORD> controls;
  std::string control_answer;
  int reads = 0;
  BOOL readOk = TRUE;
  DWORD readError = 0;
  std::string readData;  // answered by every read (empty: nothing)
};
Script g;

BOOL WINAPI SOpen(HANDLE, LPWSTR, PHANDLE h) {
  *h = reinterpret_cast<HANDLE>(0x77);
  return TRUE;
}
BOOL WINAPI SClose(HANDLE) { return TRUE; }
BOOL WINAPI SStartDoc(HANDLE, LPWSTR, DWORD job, DWORD level, LPBYTE info) {
  ++g.startDocs;
  g.lastJobId = job;
  g.lastLevel = level;
  if (level == 3 && info) g.lastDocName = reinterpret_cast<DOC_INFO_3W*>(info)->pDocName;
  if (!g.startDocOk) SetLastError(ERROR_ACCESS_DENIED);
  return g.startDocOk;
}
BOOL WINAPI SEndDoc(HANDLE) {
  ++g.endDocs;
  return TRUE;
}
BOOL WINAPI SWrite(HANDLE, LPBYTE b, DWORD n, LPDWORD w) {
  ++g.writes;
  DWORD take = n;
  if (!g.writeLimits.empty()) {
    take = std::min(n, g.writeLimits.front());
    g.writeLimits.pop_front();
  }
  if (!g.writeOk) take = 0;
  g.received.append(reinterpret_cast<const char*>(b), take);
  *w = take;
  SetLastError(g.writeError);
  return g.writeOk;
}
BOOL WINAPI SRead(HANDLE, LPBYTE b, DWORD n, LPDWORD r) {
  ++g.reads;
  DWORD k = std::min<DWORD>(n, static_cast<DWORD>(g.readData.size()));
  std::memcpy(b, g.readData.data(), k);
  *r = k;
  SetLastError(g.readError);
  return g.readOk;
}
BOOL WINAPI STimeouts(HANDLE, LPCOMMTIMEOUTS t, DWORD) {
  g.timeouts.push_back(*t);
  return TRUE;
}
BOOL WINAPI SControl(HANDLE, DWORD id, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD outSize, LPDWORD ret) {
  g.controls.push_back(id);
  if (g.control_answer.size() > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, g.control_answer.data(), g.control_answer.size());
  *ret = static_cast<DWORD>(g.control_answer.size());
  return TRUE;
}

MONITOR2 ScriptedTable() {
  MONITOR2 t{};
  t.cbSize = sizeof(MONITOR2);
  t.pfnOpenPort = SOpen;
  t.pfnClosePort = SClose;
  t.pfnStartDocPort = SStartDoc;
  t.pfnEndDocPort = SEndDoc;
  t.pfnWritePort = SWrite;
  t.pfnReadPort = SRead;
  t.pfnSetPortTimeOuts = STimeouts;
  t.pfnGetPrinterDataFromPort = SControl;
  return t;
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 23);
  return s;
}

class PortIoTest : public tarnlm::testing::MonitorFixture {
 protected:
  void SetUp() override {
    g = Script{};
    MonitorFixture::SetUp();
  }
  PortContext* Open(const char16_t* name) {
    PortContext* ctx = OpenPort(name, ScriptedTable());
    EXPECT_NE(ctx, nullptr);
    return ctx;
  }
  BOOL StartJob(PortContext* ctx) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    return table_->pfnStartDocPort(ctx, const_cast<LPWSTR>(u"Office"), 12, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  // "Office" on USB001 with the known driver, as the spooler has it.
  static void AddOfficePrinter() {
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kDeviceModelTable[0].driverName, u"C:\\drv", u"tarndraw.dll",
                                          u"VTQ820.DDD", u"tarnui.dll", u"tarnui.hlp"));
    ASSERT_TRUE(tarn_AddPrinter(u"Office", kDeviceModelTable[0].driverName, u"USB001",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    tarn_SetSpoolerCallerAdmin(-1);
  }
  // A job of the spooler's "Office" still being spooled; its id.
  static DWORD SpoolerJob(HANDLE* printer) {
    if (!OpenPrinterW(const_cast<LPWSTR>(u"Office"), printer, nullptr)) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    return StartDocPrinterW(*printer, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  BOOL StartJobWithId(PortContext* ctx, DWORD jobId) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    return table_->pfnStartDocPort(ctx, const_cast<LPWSTR>(u"Office"), jobId, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  // A job of "Office" on USB001, wrapped for the recognised printer: started
  // with the spooler's job id, its header and 100 bytes of data written.
  PortContext* StartWrappedJob(HANDLE* printer, DWORD* job) {
    AddOfficePrinter();
    *job = SpoolerJob(printer);
    EXPECT_NE(0u, *job);
    g.control_answer = "MFG:Venspar;MDL:Venspar TQ820 d;";
    PortContext* ctx = Open(u"USB001");
    mon_FindOrCreatePrinterNode(ctx, u"Office")->bound = true;
    EXPECT_TRUE(StartJobWithId(ctx, *job));
    DWORD written = 0;
    EXPECT_TRUE(Write(ctx, Bytes(100), &written));
    EXPECT_TRUE(ctx->flags & kFlagHeaderWritten);
    return ctx;
  }
  BOOL Write(PortContext* ctx, const std::string& bytes, DWORD* written) {
    std::string copy = bytes;
    return table_->pfnWritePort(ctx, reinterpret_cast<LPBYTE>(copy.data()), static_cast<DWORD>(copy.size()), written);
  }
  BOOL Control(PortContext* ctx, DWORD id, std::string* answer, BYTE input = 0) {
    char16_t out[128] = {};
    DWORD got = 0;
    BOOL ok = table_->pfnGetPrinterDataFromPort(ctx, id, nullptr, reinterpret_cast<LPWSTR>(&input), 1, out,
                                                sizeof(out), &got);
    if (answer) answer->assign(reinterpret_cast<const char*>(out), ok ? got : 0);
    return ok;
  }
};

TEST_F(PortIoTest, AnEngineWriteKeepsWhatThePortDidNotTakeAndSendsItFirstNextTime) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_10.0.0.5", u"10.0.0.5", 9100));
  PortContext* ctx = Open(u"IP_10.0.0.5");
  ASSERT_EQ(static_cast<DWORD>(kKindClassified | kKindTcp), ctx->kind);
  const std::string first = Bytes(100);
  g.writeLimits = {60};
  DWORD written = 0;
  EXPECT_TRUE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>(first.data()), 100, &written, false, false));
  EXPECT_EQ(60u, written);
  ASSERT_EQ(40u, ctx->pendingLength);
  EXPECT_EQ(first.substr(60), std::string(reinterpret_cast<char*>(ctx->pending), 40));
  EXPECT_EQ(1, g.startDocs);  // its own port-monitor job, opened and ended
  EXPECT_EQ(1, g.endDocs);
  EXPECT_EQ(u"WBTMON Doc", g.lastDocName);
  EXPECT_EQ(0xFFFFFFFFu, g.lastJobId);
  EXPECT_EQ(3u, g.lastLevel);
  EXPECT_TRUE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>("@PJL\r\n"), 6, &written, false, false));
  EXPECT_EQ(6u, written);
  EXPECT_EQ(first + "@PJL\r\n", g.received);
  EXPECT_EQ(0u, ctx->pendingLength);
}

TEST_F(PortIoTest, APortThatTakesNothingIsTriedFiftyTimesASecondApart) {
  PortContext* ctx = Open(u"COM1");
  g.writeLimits.assign(100, 0);
  DWORD written = 7;
  DWORD start = GetTickCount();
  EXPECT_FALSE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>("abc"), 3, &written, true, false));
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_EQ(0u, written);
  EXPECT_EQ(50, g.writes);
  EXPECT_GE(elapsed, 49u * 1000u - 500u);
  EXPECT_EQ(3u, ctx->pendingLength);  // kept for the next try, as asked
}

TEST_F(PortIoTest, AFailedUsbWriteStopsAtOnceAndKeepsThePendingBytesWhole) {
  PortContext* ctx = Open(u"USB001");
  ASSERT_TRUE(mon_AppendBuffer(&ctx->pending, &ctx->pendingLength, reinterpret_cast<const BYTE*>("12345"), 5));
  g.writeOk = FALSE;
  g.writeError = ERROR_GEN_FAILURE;
  DWORD written = 0;
  EXPECT_FALSE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>("ab"), 2, &written, true, false));
  EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
  EXPECT_EQ(1, g.writes);
  EXPECT_EQ("12345ab", std::string(reinterpret_cast<char*>(ctx->pending), ctx->pendingLength));
  EXPECT_TRUE(ctx->writeIncomplete);
  EXPECT_FALSE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>("x"), 1, &written, false, true));  // model unknown
  EXPECT_EQ(1, g.writes);
}

TEST_F(PortIoTest, FlowControlHoldsJobDataWhileThePrinterHasOneFreeUnit) {
  SetPortMode(kPortModeFlowControl);
  PortContext* ctx = Open(u"USB001");
  ASSERT_TRUE(StartJob(ctx));
  ASSERT_EQ(kPortModeFlowControl, ctx->portMode);
  g.control_answer = "MFG:Venspar;MDL:Venspar TQ820 d;";  // answers every poll at once
  struct Case {
    DWORD freeBytes;
    BYTE unitKb;
    int8_t units;
    DWORD offered, expectWritten;
    int polls;
  } cases[] = {{1024, 1, 1, 100, 0, 1}, {0, 0, 1, 100, 0, 1}, {64 * 1024, 1, 64, 100, 100, 0},
               {64 * 1024, 1, 64, 9000, 4096, 0}};
  for (const Case& c : cases) {
    ctx->bufferFreeBytes = c.freeBytes;
    ctx->bufferUnitKb = c.unitKb;
    ctx->bufferFreeUnits = c.units;
    g.controls.clear();
    g.writes = 0;
    const std::string data = Bytes(c.offered);
    DWORD written = 99;
    DWORD start = GetTickCount();
    EXPECT_TRUE(mon_WriteChunkRememberingTail(ctx, reinterpret_cast<const BYTE*>(data.data()), c.offered, &written));
    EXPECT_EQ(c.expectWritten, written);
    EXPECT_EQ(c.polls, static_cast<int>(g.controls.size()));
    EXPECT_EQ(c.expectWritten ? 1 : 0, g.writes);
    if (c.polls) {
      EXPECT_GE(GetTickCount() - start, 300u - 20u);
      EXPECT_EQ(IOCTL_PAR_QUERY_DEVICE_ID, g.controls[0]);
      EXPECT_FALSE(ctx->bufferRoom);
    }
  }
  EXPECT_EQ(64u * 1024 - 4096, ctx->bufferFreeBytes);  // each byte taken off once
  // The spooler's own write is held the same way.
  ctx->bufferFreeUnits = 1;
  g.writes = 0;
  DWORD written = 99;
  char data[] = "job data";
  EXPECT_TRUE(table_->pfnWritePort(ctx, reinterpret_cast<LPBYTE>(data), 8, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(0, g.writes);
}

TEST_F(PortIoTest, JobDataWritesRememberTheLastBytesOfTheirFirstFourKilobytes) {
  PortContext* ctx = Open(u"USB001");
  ASSERT_TRUE(StartJob(ctx));
  struct Case {
    size_t offered;
    size_t from, length;
  } cases[] = {{50, 0, 50}, {80, 0, 80}, {81, 1, 80}, {5000, 4016, 80}};
  for (const Case& c : cases) {
    const std::string data = Bytes(c.offered);
    DWORD written = 0;
    EXPECT_TRUE(mon_WriteRememberingTail(ctx, reinterpret_cast<const BYTE*>(data.data()),
                                         static_cast<DWORD>(c.offered), &written));
    EXPECT_EQ(c.offered, written);
    EXPECT_EQ(data.substr(c.from, c.length), std::string(ctx->tail, ctx->tailLength));
  }
  g.writeOk = FALSE;
  for (DWORD error : {static_cast<DWORD>(WSAECONNRESET), kErrorPrintCancelled}) {
    g.writeError = error;
    DWORD written = 0;
    EXPECT_FALSE(mon_WriteRememberingTail(ctx, reinterpret_cast<const BYTE*>("zz"), 2, &written));
    EXPECT_EQ(error, ctx->lastWriteError);
  }
}

TEST_F(PortIoTest, AUsbReadWithGeneralFailureIsAnEmptyReadNeverData) {
  struct Case {
    const char16_t* port;
    BOOL ok;
  } cases[] = {{u"USB001", TRUE}, {u"COM1", FALSE}};
  for (const Case& c : cases) {
    PortContext* ctx = Open(c.port);
    g.readOk = FALSE;
    g.readError = ERROR_GEN_FAILURE;
    g.startDocs = g.endDocs = 0;
    BYTE buffer[1000];
    std::memset(buffer, 0xAB, sizeof(buffer));
    DWORD read = 5;
    EXPECT_EQ(c.ok, table_->pfnReadPort(ctx, buffer, sizeof(buffer), &read));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(0xAB, buffer[0]);
    EXPECT_EQ(1, g.startDocs);  // the monitor's own job around the read
    EXPECT_EQ(1, g.endDocs);
    EXPECT_EQ(0u, ctx->flags & kFlagPortJobOpen);
  }
}

TEST_F(PortIoTest, ReadingTheBackChannelEndsOnAnEmptyReadAndIsBounded) {
  PortContext* ctx = Open(u"USB001");
  g.readOk = FALSE;
  g.readError = ERROR_GEN_FAILURE;
  LPBYTE buffer = nullptr;
  DWORD capacity = 0, length = 0;
  EXPECT_TRUE(mon_ReadBackChannelGrowing(ctx, &buffer, &capacity, &length));
  EXPECT_EQ(1, g.reads);
  EXPECT_EQ(0u, length);
  g = Script{};
  g.readData = "@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f";  // a port that never runs dry
  EXPECT_TRUE(mon_ReadBackChannelGrowing(ctx, &buffer, &capacity, &length));
  EXPECT_EQ(static_cast<int>(kMaxReadsPerDrain), g.reads);
  EXPECT_EQ(kMaxReadsPerDrain * g.readData.size(), length);
  EXPECT_GE(capacity, length);
  EXPECT_EQ(0, std::memcmp(buffer + length - g.readData.size(), g.readData.data(), g.readData.size()));
  mon_Free(buffer);
  ASSERT_FALSE(g.timeouts.empty());
  EXPECT_EQ(10000u, g.timeouts.back().WriteTotalTimeoutConstant);  // USB time-outs after its StartDocPort
  PortContext* com = Open(u"COM2");
  EXPECT_TRUE(mon_ReadBackChannelGrowing(com, &buffer, &capacity, &length));
  EXPECT_EQ(static_cast<int>(kMaxReadsPerDrain), g.reads);  // not bidirectional: not read
}

TEST_F(PortIoTest, AReadWhosePortCannotStartIsBusy) {
  PortContext* ctx = Open(u"USB001");
  g.startDocOk = FALSE;
  BYTE b[8];
  DWORD read = 0;
  SetLastError(0);
  EXPECT_FALSE(table_->pfnReadPort(ctx, b, sizeof(b), &read));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
  EXPECT_EQ(0, g.reads);
  EXPECT_FALSE(table_->pfnReadPort(nullptr, b, sizeof(b), &read));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(PortIoTest, TheMakersUsbPortAnswersTheDeviceIdWithoutItsLengthPrefix) {
  const std::string id = "MFG:Tamber Quillon;MDL:QV Venspar TQ820 d;";
  struct Case {
    const char16_t* port;
    std::string answer;
    DWORD sent;
    BOOL ok;
    std::string expect;
  } cases[] = {
      {u"QVUSB001", std::string("\x00\x2B", 2) + id, TARN_IOCTL_VENDOR_DEVICE_ID, TRUE, id},
      {u"qvusb_2", std::string("\x00\x03", 2) + "M", TARN_IOCTL_VENDOR_DEVICE_ID, TRUE, "M"},
      {u"QVUSB3", std::string("\x00\x02", 2), TARN_IOCTL_VENDOR_DEVICE_ID, FALSE, ""},
      {u"USB004", id, IOCTL_PAR_QUERY_DEVICE_ID, TRUE, id},
  };
  for (const Case& c : cases) {
    PortContext* ctx = Open(c.port);
    g.controls.clear();
    g.control_answer = c.answer;
    std::string got;
    EXPECT_EQ(c.ok, Control(ctx, IOCTL_PAR_QUERY_DEVICE_ID, &got));
    EXPECT_EQ(c.expect, got);
    ASSERT_EQ(1u, g.controls.size());
    EXPECT_EQ(c.sent, g.controls[0]);
  }
}

TEST_F(PortIoTest, AResetIsNeverPassedDownAndCancelsTheJob) {
  struct Case {
    const char16_t* port;
    DWORD control;
    bool inJob;
    BYTE input;
  } cases[] = {{u"USB001", TARN_CONTROL_ID_RESET, true, 0},   {u"USB002", IOCTL_PAR_SET_INFORMATION, true, 1},
               {u"COM1", TARN_CONTROL_ID_RESET, false, 0},    {u"COM2", IOCTL_PAR_SET_INFORMATION, true, 1},
               {u"USB003", IOCTL_PAR_SET_INFORMATION, false, 0}};
  for (const Case& c : cases) {
    PortContext* ctx = Open(c.port);
    if (c.inJob) {
      ASSERT_TRUE(StartJob(ctx));
    }
    g.controls.clear();
    g.writes = 0;
    EXPECT_FALSE(Control(ctx, c.control, nullptr, c.input));
    EXPECT_TRUE(g.controls.empty());
    EXPECT_TRUE(ctx->flags & kFlagDeleting);
    EXPECT_EQ(c.input == 1 && (ctx->kind & kKindUsb) == kKindUsb, ctx->resetIssued);
    if (c.inJob) {
      DWORD written = 0;
      char data[] = "rest of the job";
      EXPECT_TRUE(table_->pfnWritePort(ctx, reinterpret_cast<LPBYTE>(data), 15, &written));
      EXPECT_EQ(15u, written);
      EXPECT_EQ(0, g.writes);  // discarded
      EXPECT_TRUE(table_->pfnEndDocPort(ctx));
    }
  }
}

}  // namespace

namespace {

DWORD g_priorityValue = 0;
LONG WINAPI PriorityValue(HANDLE, LPCWSTR name, PDWORD type, PBYTE data, PDWORD size, HANDLE) {
  if (std::u16string(name) != kPrintingPriorityValue || !data || *size < sizeof(DWORD)) return ERROR_FILE_NOT_FOUND;
  *type = REG_DWORD;
  std::memcpy(data, &g_priorityValue, sizeof(DWORD));
  *size = sizeof(DWORD);
  return ERROR_SUCCESS;
}

TEST_F(PortIoTest, PrintingPriorityInRangeHoldsForTheJobAndIsRestored) {
  reg_.fpQueryValue = PriorityValue;
  g.control_answer = "MFG:Venspar;MDL:Venspar TQ820 d;";
  struct Case {
    int value;
    int during;
  } cases[] = {{THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_HIGHEST},
               {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST},
               {7, THREAD_PRIORITY_NORMAL},
               {-100, THREAD_PRIORITY_NORMAL}};
  // The printer is the spooler's, so the node refresh of each job keeps its node.
  AddOfficePrinter();
  PortContext* ctx = Open(u"USB001");
  mon_FindOrCreatePrinterNode(ctx, u"Office")->bound = true;
  for (const Case& c : cases) {
    g_priorityValue = static_cast<DWORD>(c.value);
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    ASSERT_TRUE(StartJob(ctx));
    EXPECT_EQ(c.during, GetThreadPriority(GetCurrentThread())) << c.value;
    EXPECT_TRUE(table_->pfnEndDocPort(ctx));
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(GetCurrentThread())) << c.value;
  }
}

}  // namespace

namespace {

// Another thread holds the port (a driver call that does not return) until
// it is let go.
struct PortHolder {
  PortContext* ctx;
  HANDLE holding;  // set once the port is held
  HANDLE release;  // set to let it go
};

DWORD WINAPI HoldPort(LPVOID p) {
  auto* h = static_cast<PortHolder*>(p);
  WaitForSingleObject(h->ctx->portMutex, INFINITE);
  SetEvent(h->holding);
  WaitForSingleObject(h->release, INFINITE);
  ReleaseMutex(h->ctx->portMutex);
  return 0;
}

TEST_F(PortIoTest, APortHeldElsewhereFailsAJobStartInBoundedTime) {
  for (const char16_t* port : {u"USB001", u"COM1"}) {
    PortContext* ctx = Open(port);
    PortHolder h{ctx, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE holder = CreateThread(nullptr, 0, HoldPort, &h, 0, nullptr);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h.holding, INFINITE));
    // The port stays held until the start has given up: it fails with a
    // time-out rather than waiting for the holder.
    SetLastError(0);
    EXPECT_FALSE(StartJob(ctx));
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
    EXPECT_FALSE(ctx->portBusy);
    SetEvent(h.release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder, INFINITE));
    CloseHandle(holder);
    CloseHandle(h.holding);
    CloseHandle(h.release);
    EXPECT_TRUE(StartJob(ctx));  // free again: the job starts
    EXPECT_TRUE(table_->pfnEndDocPort(ctx));
  }
}

// A wrapped job deleted in the spooler: the reset goes to the printer (never
// down to the port monitor), the end waits for the printer's confirmation no
// longer than the port wait, sends no trailer and reports the job ejected.
TEST_F(PortIoTest, ADeletedJobWaitsBoundedlyForThePrintersConfirmation) {
  HANDLE printer = nullptr;
  DWORD job = 0;
  PortContext* ctx = StartWrappedJob(&printer, &job);
  ASSERT_TRUE(ctx->flags & kFlagHeaderWritten);
  ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE));
  // The printer never confirms: the wait is bounded, so the call returns
  // (a wait without a bound would hold the test to its time-out).
  EXPECT_TRUE(table_->pfnEndDocPort(ctx));
  EXPECT_EQ(std::count(g.controls.begin(), g.controls.end(), DWORD{IOCTL_PAR_SET_INFORMATION}), 0);
  EXPECT_EQ(g.received.find("@PJL EOJ"), std::string::npos) << "no trailer for a deleted job";
  EXPECT_FALSE(ctx->flags & (kFlagJobActive | kFlagDeleting));
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(job, &record));
  EXPECT_GE(std::count(record.controls.begin(), record.controls.end(), DWORD{JOB_CONTROL_LAST_PAGE_EJECTED}), 1);
  ClosePrinter(printer);
}

// The printer's connection went away with the job's end still to send:
// the end-of-job flush stops at the first write that fails on it, instead
// of offering the rest again and again until a limit passes; the job fails
// with the port's error.
TEST_F(PortIoTest, TheEndOfJobFlushStopsAtAConnectionThatIsGone) {
  HANDLE printer = nullptr;
  DWORD job = 0;
  PortContext* ctx = StartWrappedJob(&printer, &job);
  ASSERT_TRUE(ctx->flags & kFlagHeaderWritten);
  g.writeOk = FALSE;
  g.writeError = ERROR_GEN_FAILURE;  // the local port's lost connection
  g.writes = 0;
  SetLastError(0);
  EXPECT_FALSE(table_->pfnEndDocPort(ctx));
  EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
  EXPECT_LE(g.writes, 2) << "the trailer's write and at most one more on a connection known gone";
  EXPECT_EQ(0u, ctx->pendingLength);
  ClosePrinter(printer);
}

// A write to a network printer whose connection was reset is not tried
// again: no later try can move a byte.
TEST_F(PortIoTest, AnEngineWriteOnAResetConnectionIsNotTriedAgain) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_10.0.0.5", u"10.0.0.5", 9100));
  PortContext* ctx = Open(u"IP_10.0.0.5");
  g.writeOk = FALSE;
  g.writeError = static_cast<DWORD>(WSAECONNRESET);
  DWORD written = 0;
  EXPECT_FALSE(mon_WriteToPort(ctx, reinterpret_cast<const BYTE*>("abc"), 3, &written, true, false));
  EXPECT_EQ(static_cast<DWORD>(WSAECONNRESET), GetLastError());
  EXPECT_EQ(1, g.writes);
  EXPECT_EQ(3u, ctx->pendingLength);
}

// A USB write the port took only in part, then a shorter offer: when the
// spooler is deleting the job the rest is counted written and never sent;
// otherwise it goes out.
TEST_F(PortIoTest, AShorterWriteAfterAPartialOneDiscardsTheRestOfADeletedJob) {
  AddOfficePrinter();
  for (bool deleted : {false, true}) {
    g = Script{};
    HANDLE printer = nullptr;
    const DWORD job = SpoolerJob(&printer);
    ASSERT_NE(0u, job);
    g.control_answer = "MFG:Venspar;MDL:Venspar TQ820 d;";
    PortContext* ctx = Open(u"USB001");
    mon_FindOrCreatePrinterNode(ctx, u"Office")->bound = true;
    ASSERT_TRUE(StartJobWithId(ctx, job));
    const std::string data = Bytes(100);
    DWORD written = 0;
    ASSERT_TRUE(Write(ctx, data, &written));
    ASSERT_TRUE(ctx->flags & kFlagHeaderWritten);
    g.writeLimits = {60};  // the port takes 60 of the next 100 bytes
    ASSERT_TRUE(Write(ctx, data, &written));
    ASSERT_EQ(60u, written) << deleted;
    if (deleted) {
      ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE));
    }
    const size_t before = g.received.size();
    ASSERT_TRUE(Write(ctx, data.substr(60, 10), &written));
    EXPECT_EQ(10u, written);
    EXPECT_EQ(deleted ? before : before + 10, g.received.size()) << deleted;
    EXPECT_EQ(deleted, (ctx->flags & kFlagDiscardRest) != 0);
    table_->pfnEndDocPort(ctx);
    ClosePort(ctx);
    ClosePrinter(printer);
  }
}

}  // namespace
