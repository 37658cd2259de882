// The stand-in port monitor called directly, as a language monitor calls it
// through the table the spooler hands over: local (USB-like) ports with
// their back channel and device ID, the TCP kind's table, and the reset
// controls that must never arrive.
#include "port_fixture.h"

using namespace tarn::testing;

namespace {

// Time-outs long enough for a loopback peer's first bytes to arrive.
const COMMTIMEOUTS kPatient{0, 0, 3000, 0, 0};
// The literal is 68 characters long. The tests send it as the device ID and compare answers with
// it, and the prefixed case below puts its length plus two into a single byte, so the text can't
// grow past 253 characters without changing that case.
constexpr char kDeviceId[] = "MFG:Tamber Quillon;CMD:PJL,PCLXL;MDL:QV Venspar TQ820 d;CLS:PRINTER;";

// GoogleTest builds a new fixture object for every test, so the two peers, their ports and what
// they have received start afresh each time.
class PortMonitorTest : public PortFixture {
 protected:
  // Opens a port through the port monitor's own table.
  HANDLE OpenPort(const char16_t* name, const MONITOR2** table) {
    HANDLE monitor = nullptr;
    *table = tarn_GetPortMonitor(name, &monitor);
    if (!*table) return nullptr;
    HANDLE port = nullptr;
    // pfnOpenPort takes a mutable string, so it gets a local copy of the name instead of the
    // literal. The check below is an EXPECT because a fatal ASSERT can't be used in a function
    // that returns a value.
    std::u16string n = name;
    EXPECT_TRUE((*table)->pfnOpenPort(monitor, n.data(), &port)) << GetLastError();
    return port;
  }

  static BOOL StartDoc(const MONITOR2* t, HANDLE port) {
    DOC_INFO_3W doc{const_cast<LPWSTR>(u"Status query"), nullptr, nullptr, 0};
    // The level argument 3 has to match the DOC_INFO_3W structure passed behind the byte pointer,
    // as nothing else tells the callee how to read it.
    return t->pfnStartDocPort(port, const_cast<LPWSTR>(kOffice), 0xFFFFFFFF, 3, reinterpret_cast<LPBYTE>(&doc));
  }

  // The greeting is sent once per connection, and every StartDocPort makes a connection. A test
  // that runs two jobs therefore gets this text twice.
  LoopbackPeer printer_{"@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f"};
  LoopbackPeer deviceId_{kDeviceId, LoopbackPeer::Mode::kGreetAndClose};
};

TEST_F(PortMonitorTest, ALocalPortWritesToItsPrinterAndReadsWhatItSentBack) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB001", printer_.port(), deviceId_.port()));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB001", &t);
  ASSERT_NE(nullptr, port);
  ASSERT_TRUE(StartDoc(t, port));
  DWORD n = 0;
  ASSERT_TRUE(t->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>("@PJL INFO STATUS\r\n")), 18, &n));
  EXPECT_EQ(18u, n);
  char buf[256] = {};
  ASSERT_TRUE(t->pfnSetPortTimeOuts(port, const_cast<LPCOMMTIMEOUTS>(&kPatient), 0));
  ASSERT_TRUE(t->pfnReadPort(port, reinterpret_cast<LPBYTE>(buf), sizeof buf, &n));
  EXPECT_EQ("@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f", std::string(buf, n));
  // Nothing more to read: an empty read within the time-outs.
  COMMTIMEOUTS cto{10, 0, 50, 0, 0};
  // With a multiplier of 0 the limit is a flat 50 ms whatever the buffer size. On a port with no
  // read error set, running out of time counts as success with zero bytes.
  ASSERT_TRUE(t->pfnSetPortTimeOuts(port, &cto, 0));
  EXPECT_TRUE(t->pfnReadPort(port, reinterpret_cast<LPBYTE>(buf), sizeof buf, &n));
  EXPECT_EQ(0u, n);
  ASSERT_TRUE(t->pfnEndDocPort(port));
  ASSERT_TRUE(t->pfnClosePort(port));
  EXPECT_EQ((std::vector<std::string>{"@PJL INFO STATUS\r\n"}), printer_.Received(1));
}

// A device's back channel outlives the job: what the printer sent that no
// read took is read in the next job, before what that job brings.
TEST_F(PortMonitorTest, WhatThePrinterSentUnreadIsReadInTheNextJob) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB008", printer_.port(), 0));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB008", &t);
  DWORD n = 0;
  ASSERT_TRUE(StartDoc(t, port));
  ASSERT_TRUE(t->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>("first")), 5, &n));
  ASSERT_TRUE(t->pfnEndDocPort(port));  // the greeting is still unread
  ASSERT_TRUE(StartDoc(t, port));
  ASSERT_TRUE(t->pfnSetPortTimeOuts(port, const_cast<LPCOMMTIMEOUTS>(&kPatient), 0));
  // The greeting is 34 bytes, so the two jobs together should bring 68.
  const std::string greeting = "@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f";
  std::string got;
  char buf[16];
  // The 16-byte buffer forces at least five reads, which also shows that a partly read greeting
  // carries on where it stopped. The size test comes first so that the loop ends at 68 bytes
  // without waiting out another 3 second time-out; a failed or empty read ends it early and the
  // comparison shows what was lost.
  while (got.size() < 2 * greeting.size() && t->pfnReadPort(port, reinterpret_cast<LPBYTE>(buf), sizeof buf, &n) && n)
    got.append(buf, n);
  EXPECT_EQ(greeting + greeting, got);
  ASSERT_TRUE(t->pfnEndDocPort(port));
  t->pfnClosePort(port);
  // One entry per connection: the second job wrote nothing, so its entry is an empty string.
  EXPECT_EQ((std::vector<std::string>{"first", ""}), printer_.Received(2));
}

TEST_F(PortMonitorTest, AnEmptyReadFailsWithTheErrorTheKnobNames) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB002", printer_.port(), 0));
  for (DWORD error : {DWORD(ERROR_TIMEOUT), DWORD(ERROR_GEN_FAILURE)}) {
    SCOPED_TRACE(error);
    // The second pass sets the knob again on the same port, so the later value has to replace the
    // earlier one.
    ASSERT_TRUE(tarn_SetPortKnob(u"USB002", TARN_PORT_KNOB_READ_ERROR, error));
    const MONITOR2* t = nullptr;
    HANDLE port = OpenPort(u"USB002", &t);
    ASSERT_TRUE(StartDoc(t, port));
    char buf[256];
    DWORD n = 99;
    ASSERT_TRUE(t->pfnSetPortTimeOuts(port, const_cast<LPCOMMTIMEOUTS>(&kPatient), 0));
    // The greeting must be drained first, or the brief read below would find data and succeed.
    ASSERT_TRUE(t->pfnReadPort(port, reinterpret_cast<LPBYTE>(buf), sizeof buf, &n));  // the greeting
    EXPECT_LT(0u, n);
    COMMTIMEOUTS brief{10, 0, 50, 0, 0};
    ASSERT_TRUE(t->pfnSetPortTimeOuts(port, &brief, 0));
    SetLastError(0);
    EXPECT_FALSE(t->pfnReadPort(port, reinterpret_cast<LPBYTE>(buf), sizeof buf, &n));
    EXPECT_EQ(error, GetLastError());
    // The greeting read left a count above zero, so the failing read itself must have reset it.
    EXPECT_EQ(0u, n);
    t->pfnEndDocPort(port);
    t->pfnClosePort(port);
  }
}

TEST_F(PortMonitorTest, BothDeviceIdControlsAnswerTheIdTheMakersWithItsLength) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB003", printer_.port(), deviceId_.port()));
  ASSERT_TRUE(tarn_AddLocalPort(u"QVUSB001", printer_.port(), deviceId_.port()));
  const std::string id = kDeviceId;
  // Braces make a string of these two characters; parentheses would mean zero copies of the second
  // one. The length counts its own two bytes, high byte first: 68 + 2 = 70, giving 0x00 0x46.
  std::string prefixed = std::string{char(0), char(id.size() + 2)} + id;
  struct Case {
    const char16_t* port;
    DWORD control;
    std::string answer;
  };
  // The last case sends the standard control to the port that just answered with a prefix, showing
  // that the control decides the form of the answer, not the port.
  for (const Case& c : {Case{u"USB003", IOCTL_PAR_QUERY_DEVICE_ID, id},
                        Case{u"QVUSB001", TARN_IOCTL_VENDOR_DEVICE_ID, prefixed},
                        Case{u"QVUSB001", IOCTL_PAR_QUERY_DEVICE_ID, id}}) {
    SCOPED_TRACE(c.control);
    const MONITOR2* t = nullptr;
    HANDLE port = OpenPort(c.port, &t);
    char out[512] = {};
    DWORD n = 0;
    ASSERT_TRUE(t->pfnGetPrinterDataFromPort(port, c.control, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out),
                                             sizeof out, &n))
        << GetLastError();
    // The count is needed because the prefixed answer begins with a zero byte and would look empty
    // as a C string.
    EXPECT_EQ(c.answer, std::string(out, n));
    // A buffer one byte short gets the size the answer needs.
    EXPECT_FALSE(t->pfnGetPrinterDataFromPort(port, c.control, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out),
                                              static_cast<DWORD>(c.answer.size() - 1), &n));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // For the prefixed answer a 69-byte buffer fails and reports 70, so a caller can allocate that
    // and ask again.
    EXPECT_EQ(c.answer.size(), n);
    t->pfnClosePort(port);
  }
  EXPECT_TRUE(tarnplat::ReadPortResetControls(u"USB003").empty());
}

// A printer simulator answers its device ID on its own port, to a side
// command on a connection of its own.
TEST_F(PortMonitorTest, WithoutADeviceIdPortThePrinterIsAskedWithTheSimulatorsSideCommand) {
  LoopbackPeer simulator{kDeviceId, LoopbackPeer::Mode::kAnswerLine};
  ASSERT_TRUE(tarn_AddLocalPort(u"USB006", simulator.port(), 0));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB006", &t);
  char out[512] = {};
  DWORD n = 0;
  ASSERT_TRUE(t->pfnGetPrinterDataFromPort(port, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                           reinterpret_cast<LPWSTR>(out), sizeof out, &n))
      << GetLastError();
  EXPECT_EQ(std::string(kDeviceId), std::string(out, n));
  t->pfnClosePort(port);
  // No document was started, so the single connection seen here is the one the query opened for
  // itself.
  EXPECT_EQ((std::vector<std::string>{"TARNSIM DEVICEID\r\n"}), simulator.Received(1));
}

// A device ID must fit behind its 2-byte length; a peer that sends more is
// not read without end.
TEST_F(PortMonitorTest, ADeviceIdTooLongForItsLengthIsRefused) {
  LoopbackPeer endless{std::string(70000, 'X'), LoopbackPeer::Mode::kGreetAndClose};
  ASSERT_TRUE(tarn_AddLocalPort(u"USB009", printer_.port(), endless.port()));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB009", &t);
  // At 131072 bytes the buffer could hold the whole 70000-byte reply, so the refusal can't be put
  // down to lack of room.
  std::vector<char> out(0x20000);
  DWORD n = 0;
  EXPECT_FALSE(t->pfnGetPrinterDataFromPort(port, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                            reinterpret_cast<LPWSTR>(out.data()), static_cast<DWORD>(out.size()), &n));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  // Unlike the short-buffer case, no needed size is reported, since a larger buffer would not
  // help.
  EXPECT_EQ(0u, n);
  t->pfnClosePort(port);
}

TEST_F(PortMonitorTest, ResetControlsThatReachThePortMonitorAreKeptAsFaults) {
  ASSERT_TRUE(tarn_AddLocalPort(u"USB004", printer_.port(), deviceId_.port()));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB004", &t);
  BYTE in[1] = {1};
  DWORD n = 0;
  for (DWORD control : {DWORD(TARN_CONTROL_ID_RESET), DWORD(IOCTL_PAR_SET_INFORMATION)}) {
    EXPECT_FALSE(t->pfnGetPrinterDataFromPort(port, control, nullptr, reinterpret_cast<LPWSTR>(in), 1, nullptr, 0, &n));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  }
  t->pfnClosePort(port);
  // The refused controls are still recorded, in the order they arrived.
  EXPECT_EQ((std::vector<DWORD>{TARN_CONTROL_ID_RESET, IOCTL_PAR_SET_INFORMATION}),
            tarnplat::ReadPortResetControls(u"USB004"));
}

TEST_F(PortMonitorTest, TcpPortsHaveATableWithoutReadPortAndDeviceId) {
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_127.0.0.1", u"127.0.0.1", printer_.port()));
  ASSERT_TRUE(tarn_AddFilePort(u"LPT2:", u"C:\\lpt2.prn"));
  HANDLE monitor = nullptr;
  const MONITOR2* tcp = tarn_GetPortMonitor(u"IP_127.0.0.1", &monitor);
  const MONITOR2* file = tarn_GetPortMonitor(u"LPT2:", &monitor);
  ASSERT_NE(nullptr, tcp);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(sizeof(MONITOR2), tcp->cbSize);
  // These entries are null, so a caller has to test them before calling through the table.
  EXPECT_EQ(nullptr, tcp->pfnReadPort);
  EXPECT_EQ(nullptr, tcp->pfnGetPrinterDataFromPort);
  EXPECT_NE(nullptr, file->pfnReadPort);
  // Each table opens only the ports of its own kind.
  HANDLE port = nullptr;
  std::u16string lpt = u"LPT2:";
  EXPECT_FALSE(tcp->pfnOpenPort(monitor, lpt.data(), &port));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
  EXPECT_EQ(nullptr, tarn_GetPortMonitor(u"COM7", &monitor));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
}

// A printer that stops reading: a write takes what fits and then times
// out, within the port's write time-out, never hanging.
TEST_F(PortMonitorTest, AWriteToAPrinterThatStopsReadingTimesOut) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  // The kernel completes the handshake for a queued connection, so StartDocPort succeeds although
  // accept is not called.
  ASSERT_EQ(0, listen(listener, 1));  // connections wait in the backlog, never read
  // The address was bound with port 0, which lets the system pick a free port; this call finds out
  // which.
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len));
  ASSERT_TRUE(tarn_AddLocalPort(u"USB007", ntohs(a.sin_port), 0));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB007", &t);
  ASSERT_TRUE(StartDoc(t, port));
  // The last field is the write limit, a flat 200 ms whatever the size of the write.
  COMMTIMEOUTS cto{0, 0, 10, 0, 200};
  ASSERT_TRUE(t->pfnSetPortTimeOuts(port, &cto, 0));
  // 64 MiB is meant to be far more than the socket buffers on both ends take.
  std::vector<BYTE> big(64u << 20);
  DWORD n = 0;
  // A partial write counts as success, so callers must compare the count with what they asked for.
  ASSERT_TRUE(t->pfnWritePort(port, big.data(), static_cast<DWORD>(big.size()), &n));
  EXPECT_LT(0u, n);
  EXPECT_GT(big.size(), n);
  // The buffers are still full from the first write. Nothing fits this time, and that is what
  // turns the time-out into a failure.
  EXPECT_FALSE(t->pfnWritePort(port, big.data(), static_cast<DWORD>(big.size()), &n));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_EQ(0u, n);
  t->pfnEndDocPort(port);
  t->pfnClosePort(port);
  close(listener);
}

TEST_F(PortMonitorTest, ALocalPortWithoutAPrinterFailsStartDocPort) {
  unsigned freePort;
  {
    // The peer exists just long enough to obtain a port number; once the scope ends nothing
    // listens there.
    LoopbackPeer gone;
    freePort = gone.port();
  }
  ASSERT_TRUE(tarn_AddLocalPort(u"USB005", freePort, 0));
  const MONITOR2* t = nullptr;
  HANDLE port = OpenPort(u"USB005", &t);
  // OpenPort has already succeeded, so an unreachable printer shows up when the document starts,
  // not when the port is opened.
  EXPECT_FALSE(StartDoc(t, port));
  EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
  DWORD n = 0;
  // A write without a started document fails too, and the handle still has to be closed.
  EXPECT_FALSE(t->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>("x")), 1, &n));
  t->pfnClosePort(port);
}

}  // namespace
