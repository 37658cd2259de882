// The spooler calls a language monitor makes: jobs (GetJobW, SetJobW,
// EnumJobsW), printers (EnumPrintersW), ports (EnumPortsW, SetPortW) and
// the standard TCP/IP port's address (XcvDataW).
#include <map>

#include "port_fixture.h"

using namespace tarn::testing;

namespace {

class SpoolerCallsTest : public PortFixture {
 protected:
  // The record and its strings lie in the buffer, so b must outlive the reference. A temporary
  // will do for a field read within the same expression, as in Info(GetJob(h, id)).Status.
  static const JOB_INFO_1W& Info(const std::vector<BYTE>& b) { return *reinterpret_cast<const JOB_INFO_1W*>(b.data()); }
  // QueryRecord expects the sizing call to fail for want of room and the second to succeed, so
  // this suits jobs that exist; the error cases call GetJobW directly.
  std::vector<BYTE> GetJob(HANDLE h, DWORD id) {
    return QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetJobW(h, id, 1, b, n, need); });
  }
};

// Follows a single job from its start to its end through one handle, then asks for it in ways that
// must be refused.
TEST_F(SpoolerCallsTest, GetJobTellsAJobsRecordAndStatus) {
  HANDLE h = Open(kOffice, 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Minutes"), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, id);
  // This one pair of page calls is what TotalPages counts below.
  StartPagePrinter(h);
  EndPagePrinter(h);
  std::vector<BYTE> b = GetJob(h, id);
  const JOB_INFO_1W& j = Info(b);
  EXPECT_EQ(id, j.JobId);
  EXPECT_EQ(std::u16string(kOffice), j.pPrinterName);
  EXPECT_EQ(u"Minutes", std::u16string(j.pDocument));
  EXPECT_EQ(u"RAW", std::u16string(j.pDatatype));
  EXPECT_TRUE(StringInBuffer(b, j.pDocument));
  // No status text was set on this job, and that is told as null, not as an empty string.
  EXPECT_EQ(nullptr, j.pStatus);
  EXPECT_EQ(static_cast<DWORD>(JOB_STATUS_SPOOLING), j.Status);
  EXPECT_EQ(1u, j.Position);
  EXPECT_EQ(1u, j.TotalPages);
  EXPECT_LE(2020, j.Submitted.wYear);
  ASSERT_TRUE(EndDocPrinter(h));
  // Ending the document replaces the spooling flag, and the finished job can still be asked for
  // through the open handle.
  EXPECT_EQ(static_cast<DWORD>(JOB_STATUS_PRINTED), Info(GetJob(h, id)).Status);

  // Errors: another level, a job that is not there, a job of another printer.
  DWORD need = 0;
  EXPECT_FALSE(GetJobW(h, id, 2, nullptr, 0, &need));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
  // The job just started has the newest id, so the next number belongs to no job yet.
  EXPECT_FALSE(GetJobW(h, id + 1, 1, nullptr, 0, &need));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // The id is valid, but a job is looked up within the printer of the handle, so another printer's
  // handle does not find it.
  HANDLE locked = Open(kLocked, 0);
  EXPECT_FALSE(GetJobW(locked, id, 1, nullptr, 0, &need));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// The document stays open until the last lines, so the spooling flag is part of each status
// expected on the way.
TEST_F(SpoolerCallsTest, SetJobCommandsAreKeptAndShowInTheStatus) {
  HANDLE h = Open(kOffice, 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Held"), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(0u, id);
  struct Step {
    DWORD command;
    DWORD status;
  };
  // The commands act on one job in turn, so the order counts: pause adds a flag, resume takes it
  // off again, the ejected last page changes no flag, and delete adds the deleting flag while the
  // job remains.
  for (const Step& s : {Step{JOB_CONTROL_PAUSE, JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED},
                        Step{JOB_CONTROL_RESUME, JOB_STATUS_SPOOLING},
                        Step{JOB_CONTROL_LAST_PAGE_EJECTED, JOB_STATUS_SPOOLING},
                        Step{JOB_CONTROL_DELETE, JOB_STATUS_SPOOLING | JOB_STATUS_DELETING}}) {
    SCOPED_TRACE(s.command);
    ASSERT_TRUE(SetJobW(h, id, 0, nullptr, s.command)) << GetLastError();
    EXPECT_EQ(s.status, Info(GetJob(h, id)).Status);
  }
  // The record keeps accepted commands in the order given, including the one that left the status
  // unchanged.
  tarnplat::SpoolJob job = Job(id);
  EXPECT_EQ((std::vector<DWORD>{JOB_CONTROL_PAUSE, JOB_CONTROL_RESUME, JOB_CONTROL_LAST_PAGE_EJECTED,
                                JOB_CONTROL_DELETE}),
            job.controls);
  // Level 1 sets the job's status text, which GetJobW answers; null clears it.
  JOB_INFO_1W info{};
  info.pStatus = const_cast<LPWSTR>(u"the printer stopped taking data");
  ASSERT_TRUE(SetJobW(h, id, 1, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  {
    // The answer is held in a variable because pStatus points into it and is read by more than one
    // statement.
    const std::vector<BYTE> answer = GetJob(h, id);
    ASSERT_NE(Info(answer).pStatus, nullptr);
    EXPECT_EQ(std::u16string(u"the printer stopped taking data"), Info(answer).pStatus);
  }
  info.pStatus = nullptr;
  ASSERT_TRUE(SetJobW(h, id, 1, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(Info(GetJob(h, id)).pStatus, nullptr);
  // Refused: other levels, level 1 with a command or without its record,
  // unknown commands; the record stays as it was.
  EXPECT_FALSE(SetJobW(h, id, 2, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
  EXPECT_FALSE(SetJobW(h, id, 1, reinterpret_cast<LPBYTE>(&info), JOB_CONTROL_PAUSE));
  EXPECT_FALSE(SetJobW(h, id, 1, nullptr, 0));
  EXPECT_FALSE(SetJobW(h, id, 0, nullptr, 0));
  EXPECT_FALSE(SetJobW(h, id, 0, nullptr, 99));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // Still the four commands from the loop: neither the refused calls nor the two that set the
  // status text added one.
  EXPECT_EQ(4u, Job(id).controls.size());
  // A deleted job is gone once it ended; its end says it did not print.
  EXPECT_FALSE(EndDocPrinter(h));
  // The call reports failure, yet it does end the job, as the lookups below show.
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_CANCELLED), GetLastError());
  DWORD need = 0;
  EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
  // From here the job's id is treated like one that never existed, with the same error for reading
  // and for commands.
  EXPECT_FALSE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// Jobs are asked for by an index from zero, while the Position in a record counts from one.
TEST_F(SpoolerCallsTest, EnumJobsListsAPrintersQueueFromTheFirstJobAsked) {
  std::vector<DWORD> ids;
  for (const char16_t* name : {u"one", u"two", u"three"}) ids.push_back(PrintJob(kOffice, "x", name));
  // A job in the other printer's queue, which must not show up in the list.
  PrintJob(kLocked, "other printer");
  HANDLE h = Open(kOffice, 0);
  DWORD need = 0, count = 9;
  // Starts at index 1 and asks for up to five jobs. The queue holds indexes 0 to 2, so two come
  // back, the second and the third.
  EXPECT_FALSE(EnumJobsW(h, 1, 5, 1, nullptr, 0, &need, &count));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumJobsW(h, 1, 5, 1, buf.data(), need, &need, &count));
  ASSERT_EQ(2u, count);
  auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buf.data());
  EXPECT_EQ(ids[1], jobs[0].JobId);
  // Position is the place in the whole queue, not in the answer: the first record returned is
  // still job number 2.
  EXPECT_EQ(2u, jobs[0].Position);
  EXPECT_EQ(u"three", std::u16string(jobs[1].pDocument));
  EXPECT_TRUE(StringInBuffer(buf, jobs[1].pDocument));
  // Past the end: nothing, and that is no error.
  ASSERT_TRUE(EnumJobsW(h, 3, 5, 1, nullptr, 0, &need, &count));
  EXPECT_EQ(0u, count);
}

// The two printers expected are those the fixture installs.
TEST_F(SpoolerCallsTest, EnumPrintersLevel5ListsEveryLocalPrinter) {
  DWORD need = 0, count = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &need, &count));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), need, &need, &count));
  ASSERT_EQ(2u, count);
  auto* p = reinterpret_cast<PRINTER_INFO_5W*>(buf.data());
  // Keyed by name, so that the test does not depend on the order of the list.
  std::map<std::u16string, std::pair<std::u16string, DWORD>> got;
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_TRUE(StringInBuffer(buf, p[i].pPrinterName));
    got[p[i].pPrinterName] = {p[i].pPortName, p[i].Attributes};
  }
  EXPECT_EQ(u"IP_10.0.0.5", got[kOffice].first);
  EXPECT_EQ(static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI), got[kOffice].second);
  EXPECT_EQ(u"LPT1:", got[kLocked].first);
  // Level 2 is refused even for the sizing call, with an error that differs from a buffer that is
  // too small.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
}

// Adds one port of each kind, file, local and TCP; just the TCP one may name the TCP monitor.
TEST_F(SpoolerCallsTest, EnumPortsNamesTheTcpMonitorForStandardTcpIpPorts) {
  ASSERT_TRUE(tarn_AddFilePort(u"COM1", u"C:\\com1.prn"));
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", 9100, 9101));
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_10.0.0.5", u"10.0.0.5", 9100));
  DWORD need = 0, count = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &need, &count));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), need, &need, &count));
  ASSERT_EQ(3u, count);
  auto* p = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  std::map<std::u16string, std::u16string> monitors;
  for (DWORD i = 0; i < count; ++i) monitors[p[i].pPortName] = p[i].pMonitorName;
  EXPECT_EQ(u"TCPMON.DLL", monitors[u"IP_10.0.0.5"]);
  EXPECT_NE(u"TCPMON.DLL", monitors[u"COM1"]);
  EXPECT_NE(u"TCPMON.DLL", monitors[u"USB001"]);
  // EnumPortsW also wants a place for the count, which QueryRecord does not pass, so the lambda
  // supplies one and drops it.
  std::vector<BYTE> one = QueryRecord([](LPBYTE b, DWORD n, LPDWORD need1) {
    DWORD c = 0;
    return EnumPortsW(nullptr, 1, b, n, need1, &c);
  });
  EXPECT_EQ(u"COM1", std::u16string(reinterpret_cast<PORT_INFO_1W*>(one.data())[0].pName));
  // A port removed is no longer listed.
  ASSERT_TRUE(tarn_DeletePort(u"COM1"));
  // The buffer was sized for three level 2 records, so two of the smaller level 1 records fit in
  // it.
  ASSERT_TRUE(EnumPortsW(nullptr, 1, buf.data(), need, &need, &count));
  EXPECT_EQ(2u, count);
  // Deleting the same port twice is an error the second time, not a silent success.
  EXPECT_FALSE(tarn_DeletePort(u"COM1"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
}

// Statuses are logged per port in call order, and a later call does not replace an earlier one.
TEST_F(SpoolerCallsTest, SetPortLevel3IsKeptPerPort) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", 9100, 9101));
  PORT_INFO_3W jam{PORT_STATUS_PAPER_JAM, nullptr, PORT_STATUS_TYPE_ERROR};
  PORT_INFO_3W text{0, const_cast<LPWSTR>(u"Toner low, soon"), PORT_STATUS_TYPE_WARNING};
  // All zeros is a valid record that clears the port's status; severity 0 is refused further down,
  // where it comes with a status.
  PORT_INFO_3W clear{0, nullptr, 0};
  // Set as usb001 and read back as USB001: port names match without regard to case.
  for (PORT_INFO_3W* info : {&jam, &text, &clear})
    ASSERT_TRUE(SetPortW(nullptr, const_cast<LPWSTR>(u"usb001"), 3, reinterpret_cast<LPBYTE>(info)));
  std::vector<tarnplat::PortStatusCall> calls = tarnplat::ReadPortStatusCalls(u"USB001");
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_PAPER_JAM), calls[0].status);
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_TYPE_ERROR), calls[0].severity);
  EXPECT_EQ(u"Toner low, soon", calls[1].text);
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_TYPE_WARNING), calls[1].severity);
  EXPECT_EQ(0u, calls[2].status);

  EXPECT_FALSE(SetPortW(nullptr, const_cast<LPWSTR>(u"USB009"), 3, reinterpret_cast<LPBYTE>(&jam)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
  EXPECT_FALSE(SetPortW(nullptr, const_cast<LPWSTR>(u"USB001"), 2, reinterpret_cast<LPBYTE>(&jam)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
  PORT_INFO_3W noSeverity{PORT_STATUS_OFFLINE, nullptr, 0};
  EXPECT_FALSE(SetPortW(nullptr, const_cast<LPWSTR>(u"USB001"), 3, reinterpret_cast<LPBYTE>(&noSeverity)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // None of the three refused calls was logged.
  EXPECT_EQ(3u, tarnplat::ReadPortStatusCalls(u"USB001").size());
}

// XcvDataW answers on two levels: its return value says whether the handle took the request, and
// status says how the request itself went. A port without an address is therefore a successful
// call with an error in status.
TEST_F(SpoolerCallsTest, XcvDataAnswersTheAddressOfAStandardTcpIpPort) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_10.0.0.5", u"10.0.0.5", 9100));
  ASSERT_TRUE(tarn_AddTcpPort(u"Lobby", u"lobby-printer.example", 9100));
  ASSERT_TRUE(tarn_AddFilePort(u"COM1", u"C:\\com1.prn"));
  struct Case {
    const char16_t* port;
    DWORD status;
    std::u16string answer;
  };
  for (const Case& c : {Case{u"IP_10.0.0.5", ERROR_SUCCESS, u"10.0.0.5"},
                        Case{u"Lobby", ERROR_SUCCESS, u"lobby-printer.example"},
                        Case{u"COM1", ERROR_NOT_SUPPORTED, u""}}) {
    SCOPED_TRACE(tarn_ToUtf8(c.port));
    // This form of name opens the port's monitor instead of a printer.
    std::u16string name = std::u16string(u",XcvPort ") + c.port;
    HANDLE x = Open(name.c_str(), 0);
    ASSERT_NE(nullptr, x);
    // Zeroed, so that it reads as an empty string when nothing is written, which is what the COM1
    // case expects.
    WCHAR out[130] = {};
    // 99 is none of the expected results, so the call must really write status.
    DWORD need = 0, status = 99;
    ASSERT_TRUE(XcvDataW(x, u"IPAddress", nullptr, 0, reinterpret_cast<PBYTE>(out), sizeof out, &need, &status));
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.answer, std::u16string(out));
    // The remaining checks need a port that has an address.
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ((c.answer.size() + 1) * sizeof(WCHAR), need);
    // Too small: the size it takes, and the answer left unwritten.
    ASSERT_TRUE(XcvDataW(x, u"IPAddress", nullptr, 0, reinterpret_cast<PBYTE>(out), 4, &need, &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), status);
    EXPECT_EQ((c.answer.size() + 1) * sizeof(WCHAR), need);
    // Other data names are not the port's.
    ASSERT_TRUE(XcvDataW(x, u"HostAddress", nullptr, 0, reinterpret_cast<PBYTE>(out), sizeof out, &need, &status));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), status);
    // The monitor's handle is no printer.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"no"), nullptr, nullptr};
    EXPECT_EQ(0u, StartDocPrinterW(x, 1, reinterpret_cast<LPBYTE>(&doc)));
  }
  // A monitor handle is given just for a port that exists; this address was never added, so
  // opening fails.
  EXPECT_EQ(nullptr, Open(u",XcvPort IP_10.9.9.9", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
  DWORD need = 0, status = 0;
  // The reverse mix-up: a printer's handle fails the call itself, through the last error and not
  // through status.
  EXPECT_FALSE(XcvDataW(Open(kOffice, 0), u"IPAddress", nullptr, 0, nullptr, 0, &need, &status));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
