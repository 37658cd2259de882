// The status monitor's on-demand commands on a standard TCP/IP port: the
// ToolBox relay over the printer's raw port, a ToolBox session on a raw
// connection kept open with keep-alives, and "Refresh:" of the display
// language by SNMP. The simulator is the printer (raw port and state file)
// beside its snmpd; the status manager's stand-in holds the requests.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>
#include <tarnplat/testing/held_sleep.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "clients_fixture.h"
#include "sim_peer.h"
#include "status_fixture.h"

namespace tarnlm::testing {
namespace {

using namespace std::chrono_literals;
using tarntest::PrinterSnmpdParams;

constexpr char kToolboxCommunity[] = "toolbox-community";
constexpr const char16_t* kToolboxPrinter = u"Network TQ820";
constexpr const char16_t* kPort = u"IP_sim";
constexpr int kConditionTries = 3000;  // five minutes: ended at once by what is waited for
constexpr auto kConditionPause = 100ms;

const std::string kServiceTagRequest = kUelText + "@PJL INFO SERVICETAG\r\n" + kUelText;
const std::string kServiceTagReply = "TQ82001";

BOOL WINAPI NullOpenPort(HANDLE, LPWSTR, PHANDLE handle) {
  *handle = reinterpret_cast<HANDLE>(0x2000);
  return TRUE;
}
BOOL WINAPI NullClosePort(HANDLE) { return TRUE; }

class ToolBoxNetworkTest : public StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    InstallSnmpLibrary(root_);
    SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kToolboxCommunity);
    net_.Start(root_, PrinterSnmpdParams::V1Only(kToolboxCommunity));
    raw_ = std::make_unique<ScopedEnv>(kRawTcpPortSetting, std::to_string(net_.server->port()));
    ASSERT_TRUE(tarn_AddTcpPort(kPort, u"127.0.0.1", net_.server->port()));
    ASSERT_TRUE(tarn_AddPrinter(kToolboxPrinter, kKnownDriver, kPort, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE)) << GetLastError();
    MONITOR2 pm{};
    pm.cbSize = sizeof pm;
    pm.pfnOpenPort = NullOpenPort;
    pm.pfnClosePort = NullClosePort;
    ctx_ = OpenPort(kPort, pm, nullptr, kToolboxPrinter);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(ctx_->kind & kKindTcp, static_cast<DWORD>(kKindTcp));
    PrinterNode* node = mon_CreatePrinterNode(ctx_, kToolboxPrinter);
    ASSERT_TRUE(node && node->bound);
    ctx_->modelMask = node->modelMask;
  }
  void TearDown() override {
    StatusFixture::TearDown();  // closes the port, and with it a session's connection
    raw_.reset();
  }

  // The command's i32 answer (0x5A5A5A5A when none was written) and last error.
  std::pair<LONG, DWORD> Command(const char16_t* command) {
    std::u16string name = std::u16string(command) + kToolboxPrinter;
    LONG answer = 0x5A5A5A5A;
    DWORD returned = 0;
    SetLastError(0);
    mon_GetPrinterDataFromPort(ctx_, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer), sizeof answer,
                               &returned);
    return {answer, GetLastError()};
  }
  void SetItem(const char* item, const std::string& value) {
    setItem_(kToolboxPrinter, item, value.data(), static_cast<DWORD>(value.size()));
  }
  LONG LastResult() {
    const size_t n = ReceivedCount(kToolboxPrinter, kItemReadWriteResult);
    return n ? static_cast<LONG>(Dword(Received(kToolboxPrinter, kItemReadWriteResult, static_cast<DWORD>(n - 1)))) : -1000;
  }
  std::string LastToolBoxValue() {
    const size_t n = ReceivedCount(kToolboxPrinter, kItemToolBoxValue);
    return n ? Received(kToolboxPrinter, kItemToolBoxValue, static_cast<DWORD>(n - 1)) : std::string();
  }
  // Waits until the printer logged a connection holding text.
  bool PrinterGot(const std::string& text) {
    for (int i = 0; i < kConditionTries; ++i) {
      for (const tarnsim::JobRecord& job : net_.server->Jobs())
        if (ReadAll(net_.server->logFolder() / job.file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(kConditionPause);
    }
    return false;
  }

  void ExpectASilentPrinterHoldsNeitherThePortNorTheClose(bool session);

  NetworkPrinter net_;
  std::unique_ptr<ScopedEnv> raw_;
  PortContext* ctx_ = nullptr;
};

TEST_F(ToolBoxNetworkTest, ToolBoxExchangesOnceOverTheRawPort) {
  SetItem(kItemToolBoxValue, kServiceTagRequest);
  const auto [answer, error] = Command(kCmdToolBox);
  EXPECT_EQ(answer, kResultDone);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LastResult(), kResultDone);
  const std::string reply = LastToolBoxValue();
  EXPECT_NE(reply.find("@PJL INFO SERVICETAG\r\n" + kServiceTagReply), std::string::npos) << reply;
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), '\0');
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
}

TEST_F(ToolBoxNetworkTest, ToolBox2SendsOnAConnectionOfItsOwn) {
  const std::string request = kUelText + "@PJL ECHO network relay\r\n" + kUelText;
  SetItem(kItemToolBoxValue2, request);
  EXPECT_EQ(Command(kCmdToolBox2).first, kResultDone);
  EXPECT_EQ(LastResult(), kResultDone);
  EXPECT_TRUE(PrinterGot(request)) << "the connection is closed after the send, so its bytes are logged";
}

TEST_F(ToolBoxNetworkTest, ASessionKeepsItsConnectionAliveUntilItsEnd) {
  EXPECT_EQ(Command(kCmdToolBoxStart).second, 0u) << "started: the last error is left alone";
  EXPECT_EQ(LastResult(), kResultDone);
  ASSERT_NE(ctx_->clients->toolBoxClient, nullptr);

  SetItem(kItemToolBoxRead, kServiceTagRequest);
  EXPECT_EQ(Command(kCmdToolBoxRead).second, 0u);
  EXPECT_EQ(LastResult(), kResultDone);
  // Replies are collected over the same connection; its receive rounds send
  // the 22-byte keep-alive every ConnectTime rounds.
  SetItem(kItemToolBoxRead, kToolBoxGetResponse);
  std::string collected;
  for (int i = 0; i < kConditionTries && (collected.find(kServiceTagReply) == std::string::npos ||
                                          net_.server->KeepAlives() == 0);
       ++i) {
    Command(kCmdToolBoxRead);
    collected += LastToolBoxValue();
  }
  EXPECT_NE(collected.find(kServiceTagReply), std::string::npos);
  EXPECT_GE(net_.server->KeepAlives(), 1u);
  EXPECT_TRUE(net_.server->Jobs().empty()) << "one connection, still open";

  EXPECT_TRUE(mon_GetPrinterDataFromPort(ctx_, 0, std::u16string(std::u16string(kCmdToolBoxEnd) + kToolboxPrinter).data(),
                                         nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(ctx_->clients->toolBoxClient, nullptr);
  EXPECT_FALSE(ctx_->portBusy);
  ASSERT_EQ(net_.server->WaitForJobs(1, 5min).size(), 1u) << "the session's connection ended with the session";
  EXPECT_TRUE(PrinterGot(kServiceTagRequest));
}

TEST_F(ToolBoxNetworkTest, ASessionLeftOpenGoesWithItsPort) {
  Command(kCmdToolBoxStartSend);
  ASSERT_EQ(LastResult(), kResultDone);
  ASSERT_NE(ctx_->clients->toolBoxClient, nullptr);
  EXPECT_TRUE(ClosePort(ctx_));
  ctx_ = nullptr;
  EXPECT_EQ(net_.server->WaitForJobs(1, 5min).size(), 1u) << "the connection was closed";
}

// A printer whose raw port takes connections and never answers: the relay's
// exchange (or a session's read over its connection) waits for a reply
// without the port mutex, so the next job can take the port and ClosePort
// returns while it still waits.
void ToolBoxNetworkTest::ExpectASilentPrinterHoldsNeitherThePortNorTheClose(bool session) {
  SilentRawPort printer;
  ASSERT_TRUE(printer.ok());
  raw_.reset();
  raw_ = std::make_unique<ScopedEnv>(kRawTcpPortSetting, std::to_string(printer.port()));

  int inside = -1;
  if (session) {
    Command(kCmdToolBoxStart);
    ASSERT_EQ(LastResult(), kResultDone);
    inside = printer.Accept();
    SetItem(kItemToolBoxRead, kToolBoxGetResponse);
  } else {
    SetItem(kItemToolBoxValue, kServiceTagRequest);
  }
  PortContext* port = ctx_;
  std::u16string name = std::u16string(session ? kCmdToolBoxRead : kCmdToolBox) + kToolboxPrinter;
  // The command's first pause of its own is its wait for the reply; the test
  // holds it there for as long as it looks.
  tarn::testing::SleepHold replyWait;
  std::thread command([&] {
    LONG answer = 0;
    DWORD returned = 0;
    replyWait.HoldNextSleepOfThisThread();
    mon_GetPrinterDataFromPort(port, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer), sizeof answer,
                               &returned);
  });
  if (!session) {
    // The relay connects and sends its request before it waits.
    inside = printer.Accept();
    EXPECT_GE(inside, 0) << "the relay never connected";
    pollfd r{inside, POLLIN, 0};
    char bytes[64];
    if (inside >= 0) {
      EXPECT_EQ(poll(&r, 1, 300000), 1) << "the relay sent nothing";
      EXPECT_GT(recv(inside, bytes, sizeof bytes, 0), 0);
    }
  }
  EXPECT_GE(inside, 0);
  const bool held = replyWait.WaitUntilHeld(5min);
  EXPECT_TRUE(held) << "the command does not wait for a reply";
  if (session && held) {
    // The read took the session's connection out of the port for its wait.
    mon_EnterLock(port);
    EXPECT_EQ(port->clients->toolBoxClient, nullptr) << "the held pause is not the read's";
    mon_LeaveLock(port);
  }
  // The next job's first step: the port is free for it.
  const DWORD taken = WaitForSingleObject(port->portMutex, 0);
  EXPECT_EQ(taken, static_cast<DWORD>(WAIT_OBJECT_0)) << "the exchange holds the port mutex";
  if (taken == WAIT_OBJECT_0) ReleaseMutex(port->portMutex);
  auto closed = std::async(std::launch::async, [this, port] { return ClosePort(port); });
  const bool closedWhileHeld = closed.wait_for(5min) == std::future_status::ready;
  EXPECT_TRUE(closedWhileHeld) << "the close waits for the silent printer's reply";
  ctx_ = nullptr;
  replyWait.Release();
  if (inside >= 0) close(inside);  // the printer closes: the exchange ends
  command.join();
  if (closedWhileHeld) {
    EXPECT_TRUE(closed.get());
  }
}

TEST_F(ToolBoxNetworkTest, ARelayWaitingForASilentPrinterHoldsNeitherThePortNorTheClose) {
  ExpectASilentPrinterHoldsNeitherThePortNorTheClose(false);
}

TEST_F(ToolBoxNetworkTest, ASessionReadWaitingForASilentPrinterHoldsNeitherThePortNorTheClose) {
  ExpectASilentPrinterHoldsNeitherThePortNorTheClose(true);
}

// A printer switched off: its agent and its raw port both silent. The relay
// ("ToolBox:", "ToolBox2:") and a session's start and read first ask the
// printer's device ID; that question waits for the agent without the port
// mutex, as the device-ID poll and "GetPJL:" do, so the next job takes the
// port at once and ClosePort does not wait for it. The command then finds
// the printer out of reach and answers so, without an exchange.
TEST_F(ToolBoxNetworkTest, ACommandToASwitchedOffPrinterHoldsNeitherThePortNorTheClose) {
  SilentRawPort printer;
  ASSERT_TRUE(printer.ok());
  raw_.reset();
  raw_ = std::make_unique<ScopedEnv>(kRawTcpPortSetting, std::to_string(printer.port()));
  SetItem(kItemToolBoxValue, kServiceTagRequest);
  SetItem(kItemToolBoxValue2, kServiceTagRequest);
  SetItem(kItemToolBoxRead, kToolBoxGetResponse);
  // Each command on a port opened afresh, whose printer has not been found
  // silent yet.
  ASSERT_TRUE(ClosePort(ctx_));
  ctx_ = nullptr;
  const char16_t* commands[] = {kCmdToolBox, kCmdToolBox2, kCmdToolBoxStart};
  int asked = 0;
  for (const char16_t* command : commands) {
    SilentAgent agent;
    ScopedEnv snmp(kSnmpPortSetting, std::to_string(agent.port()));
    PortContext* port = OpenPort(kPort, NullPortMonitor::Table(), nullptr, kToolboxPrinter);
    ASSERT_NE(port, nullptr);
    PrinterNode* node = mon_CreatePrinterNode(port, kToolboxPrinter);
    ASSERT_TRUE(node && node->bound);
    std::u16string name = std::u16string(command) + kToolboxPrinter;
    LONG answer = 0x5A5A5A5A;
    std::thread call([&] {
      DWORD returned = 0;
      mon_GetPrinterDataFromPort(port, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(&answer), sizeof answer,
                                 &returned);
    });
    const std::string what = tarn_ToUtf8(command);
    // The command's device-ID question has reached the silent agent.
    EXPECT_TRUE(agent.WaitAsked(1)) << what << ": the command never asked the printer";
    const DWORD taken = WaitForSingleObject(port->portMutex, 0);
    EXPECT_EQ(taken, static_cast<DWORD>(WAIT_OBJECT_0))
        << what << ": the command holds the port mutex while it waits for the agent";
    if (taken == WAIT_OBJECT_0) ReleaseMutex(port->portMutex);
    auto closed = std::async(std::launch::async, [this, port] { return ClosePort(port); });
    const bool closedWhileAsking = closed.wait_for(5min) == std::future_status::ready;
    EXPECT_TRUE(closedWhileAsking) << what << ": the close waits for the silent agent";
    call.join();
    if (closedWhileAsking) {
      EXPECT_TRUE(closed.get());
    }
    if (command != kCmdToolBoxStart) {
      EXPECT_NE(answer, kResultDone) << what << ": a switched-off printer gave an answer";
    }
    ++asked;
  }
  EXPECT_EQ(asked, 3);
}

TEST_F(ToolBoxNetworkTest, RefreshOfTheDisplayLanguageAsksBySnmp) {
  SetItem(kItemRefreshStatus, "DisplayLang");
  EXPECT_EQ(Command(kCmdRefresh).first, kResultDone);
  EXPECT_EQ(ctx_->clients->displayLangStatus, kQueryAnswered);
  EXPECT_EQ(ctx_->clients->displayLang, 1u) << "English";
  EXPECT_TRUE(net_.server->Jobs().empty()) << "nothing went to the raw port";
}

}  // namespace
}  // namespace tarnlm::testing
